/*
 * Queues datagram batches under one mutex, with a running byte total that push() raises and take()
 * lowers by the same Cost(). Each works out under the lock whether its callback is due and runs it
 * only after unlocking, so the callback can call the inbox without deadlock. The full flag stays
 * set from reaching a cap until take() has drained far enough, and that change triggers the room
 * callback once.
 */
#include "DatagramInbox.h"

#include <iterator>

namespace velqor::exchange {

size_t DatagramInbox::Cost(const net::ReceivedDatagram& datagram) {
    // What a waiting datagram takes beyond its bytes: its entry and the allocator's.
    constexpr size_t BOOKKEEPING = 64;
    return datagram.bytes.size() + BOOKKEEPING;
}

bool DatagramInbox::push(std::vector<net::ReceivedDatagram>&& batch) {
    if (batch.empty())
        return true;
    bool wasEmpty = false;
    bool full = false;
    {
        std::lock_guard lock(m_mutex);
        wasEmpty = m_waiting.empty();
        for (net::ReceivedDatagram& datagram : batch) {
            m_bytes += Cost(datagram);
            m_waiting.push_back(std::move(datagram));
        }
        m_received += batch.size();
        full = m_waiting.size() >= m_limits.datagrams || m_bytes >= m_limits.bytes;
        m_full = m_full || full;
    }
    m_arrived.notify_all();
    if (wasEmpty && m_onReady)
        m_onReady();
    return !full;
}

std::vector<net::ReceivedDatagram> DatagramInbox::take(size_t count) {
    std::vector<net::ReceivedDatagram> taken;
    bool room = false;
    {
        std::lock_guard lock(m_mutex);
        const size_t n = std::min(count, m_waiting.size());
        taken.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            // The cost is read before the move, which may leave the front datagram without its
            // bytes.
            m_bytes -= Cost(m_waiting.front());
            taken.push_back(std::move(m_waiting.front()));
            m_waiting.pop_front();
        }
        // Reading goes on once half the room is free again, not at every take.
        if (m_full && m_waiting.size() <= m_limits.datagrams / 2 && m_bytes <= m_limits.bytes / 2) {
            // With the default limits this needs at most 10,000 datagrams and 4 MiB waiting, both
            // at once.
            m_full = false;
            room = true;
        }
    }
    if (room && m_onRoom)
        m_onRoom();
    return taken;
}

void DatagramInbox::waitUntil(std::chrono::steady_clock::time_point until) {
    std::unique_lock lock(m_mutex);
    // The flag lets a wake() that came before the wait end it at once.
    m_arrived.wait_until(lock, until, [this] { return !m_waiting.empty() || m_woken; });
    m_woken = false;
}

void DatagramInbox::wake() {
    {
        std::lock_guard lock(m_mutex);
        m_woken = true;
    }
    m_arrived.notify_all();
}

uint64_t DatagramInbox::received() const {
    std::lock_guard lock(m_mutex);
    return m_received;
}

bool DatagramInbox::empty() const {
    std::lock_guard lock(m_mutex);
    return m_waiting.empty();
}

} // namespace velqor::exchange
