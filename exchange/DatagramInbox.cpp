#include "DatagramInbox.h"

#include <iterator>
#include <utility>

namespace velqor::exchange {

void DatagramInbox::push(std::vector<net::ReceivedDatagram>&& batch) {
    if (batch.empty())
        return;
    bool wasEmpty = false;
    {
        std::lock_guard lock(m_mutex);
        wasEmpty = m_waiting.empty();
        if (wasEmpty)
            m_waiting = std::move(batch);
        else
            m_waiting.insert(m_waiting.end(), std::make_move_iterator(batch.begin()),
                             std::make_move_iterator(batch.end()));
    }
    m_arrived.notify_all();
    if (wasEmpty && m_onReady)
        m_onReady();
}

std::vector<net::ReceivedDatagram> DatagramInbox::takeAll() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_waiting, {});
}

void DatagramInbox::waitUntil(std::chrono::steady_clock::time_point until) {
    std::unique_lock lock(m_mutex);
    m_arrived.wait_until(lock, until, [this] { return !m_waiting.empty(); });
}

} // namespace velqor::exchange
