/*
 * Folds a worker's wakes into one queued call: callback() sets m_posted and posts woken(), which
 * clears it and runs m_onWake.
 */
#include "ThreadWake.h"

#include <QMetaObject>

#include <utility>

ThreadWake::ThreadWake(std::function<void()> onWake, QObject* parent)
    : QObject(parent), m_onWake(std::move(onWake)) {}

std::function<void()> ThreadWake::callback() {
    return [this] {
        std::lock_guard lock(m_mutex);
        if (std::exchange(m_posted, true))
            return;
        QMetaObject::invokeMethod(this, "woken", Qt::QueuedConnection);
    };
}

void ThreadWake::woken() {
    {
        // Cleared first: a wake that comes while onWake runs posts again.
        std::lock_guard lock(m_mutex);
        m_posted = false;
    }
    // Outside the lock, so a worker can post meanwhile without waiting.
    m_onWake();
}
