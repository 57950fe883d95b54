#pragma once
// Wakes the UI thread from a worker thread: the receiver thread's datagrams and
// the Modbus-TCP checks' results both reach the window through it.
//
// The worker's side only sets a flag under a mutex and posts a queued call by
// name, so Qt makes and frees the event itself and none of our memory crosses
// Qt's queue: the thread sanitizer sees every hand-over of ours through the
// mutex. Several wakes before the UI thread runs make one call.

#include <QObject>

#include <functional>
#include <mutex>

class ThreadWake : public QObject {
    Q_OBJECT
public:
    // onWake runs on the thread this object lives on.
    explicit ThreadWake(std::function<void()> onWake, QObject* parent = nullptr);

    // For a worker thread; the wake must outlive every call of it.
    std::function<void()> callback();

private:
    Q_INVOKABLE void woken();

    std::function<void()> m_onWake;
    std::mutex m_mutex;
    bool m_posted = false;
};
