#include "ExchangePump.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <chrono>

using velqor::exchange::Clock;

ExchangePump::ExchangePump(velqor::exchange::ConfigExchange& exchange, QObject* parent)
    : QObject(parent), m_exchange(exchange) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { pump(); });
}

std::function<void()> ExchangePump::readyCallback() {
    return [this] {
        // The receiver thread never touches the exchange itself.
        QMetaObject::invokeMethod(this, &ExchangePump::pump, Qt::QueuedConnection);
    };
}

void ExchangePump::pump() {
    m_exchange.deliver(Clock::now());
    arm();
}

void ExchangePump::arm() {
    const auto deadline = m_exchange.nextDeadline();
    if (!deadline) {
        m_timer.stop();
        return;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
    m_timer.start(static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, wait.count())));
}
