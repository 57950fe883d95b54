#include "ExchangePump.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <chrono>

ExchangePump::ExchangePump(velqor::exchange::ConfigExchange& exchange, QObject* parent)
    : QObject(parent), m_exchange(exchange), m_wake([this] { pump(); }) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { pump(); });
    m_jumps = m_exchange.clock().watchJumps([this] { pump(); });
}

ExchangePump::~ExchangePump() {
    m_exchange.clock().forgetJumps(m_jumps);
}

std::function<void()> ExchangePump::readyCallback() {
    // The receiver thread never touches the exchange itself.
    return m_wake.callback();
}

void ExchangePump::pump() {
    // A slice at a time: a flood of datagrams must not keep the window from
    // painting and taking input, so the rest waits for the next turn of the loop.
    constexpr std::chrono::milliseconds SLICE(8);
    if (m_exchange.deliver(SLICE))
        QMetaObject::invokeMethod(this, &ExchangePump::pump, Qt::QueuedConnection);
    arm();
}

void ExchangePump::arm() {
    const auto deadline = m_exchange.nextDeadline();
    if (!deadline) {
        m_timer.stop();
        return;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*deadline - m_exchange.now());
    m_timer.start(static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, wait.count())));
}
