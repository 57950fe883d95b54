#pragma once
// Runs the exchange with the modules on the UI thread: one queued call whenever
// datagrams start to wait, delivery in slices of a few milliseconds per turn of
// the event loop, and a timer for the next request deadline. A clock that jumps
// (a test's) pumps at once.

#include "ConfigExchange.h"
#include "ThreadWake.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>

class ExchangePump : public QObject {
    Q_OBJECT
public:
    // The exchange must outlive the pump.
    explicit ExchangePump(velqor::exchange::ConfigExchange& exchange, QObject* parent = nullptr);
    ~ExchangePump() override;
    ExchangePump(const ExchangePump&) = delete;
    ExchangePump& operator=(const ExchangePump&) = delete;

    // For ConfigExchange::start: called on the receiver thread, it posts one
    // delivery to the pump's thread.
    std::function<void()> readyCallback();

    // Delivers what waits, ends what is due, and sets the timer for the next
    // deadline.
    void pump();
    // Sets the timer for the next deadline (after a request was sent).
    void arm();

private:
    velqor::exchange::ConfigExchange& m_exchange;
    ThreadWake m_wake;
    QTimer m_timer;
    uint64_t m_jumps = 0;
};
