#pragma once
// The hand-over from the receiver thread to the front end's thread: batches go
// in on one side, the front end takes them on the other. What waits is capped:
// at the cap the receiver is told to stop reading, so a flood overflows the
// kernel's queue (where the drops are counted) instead of our memory.
//
// The front end learns that datagrams wait from a callback (the window posts
// itself a call) or by blocking (the command line).

#include "ReceivedDatagram.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace velqor::exchange {

struct InboxLimits {
    size_t datagrams = 20'000;
    size_t bytes = 8 * 1024 * 1024; // datagram bytes and bookkeeping
};

class DatagramInbox {
public:
    explicit DatagramInbox(InboxLimits limits = {}) : m_limits(limits) {}

    // Runs on the receiver thread each time datagrams start to wait in an empty
    // inbox: once per batch that the front end has not yet taken, not once per
    // datagram. Set before the receiver starts.
    void setOnReady(std::function<void()> onReady) { m_onReady = std::move(onReady); }
    // Runs on the front end's thread when a take leaves room in an inbox that was
    // full: reading can go on. Set before the receiver starts.
    void setOnRoom(std::function<void()> onRoom) { m_onRoom = std::move(onRoom); }

    // Receiver thread. The batch is always taken; false when the inbox is now at
    // its cap and the receiver should stop reading.
    [[nodiscard]] bool push(std::vector<net::ReceivedDatagram>&& batch);

    // Front end: up to count datagrams, oldest first.
    std::vector<net::ReceivedDatagram> take(size_t count);
    // Front end: returns once something waits, wake() was called, or at until.
    void waitUntil(std::chrono::steady_clock::time_point until);
    // Any thread: ends the front end's current or next wait.
    void wake();
    [[nodiscard]] bool empty() const;
    // Datagrams pushed since the inbox was made: the next one pushed is number
    // received(), counting from 0, and they are taken in that order.
    [[nodiscard]] uint64_t received() const;

private:
    static size_t Cost(const net::ReceivedDatagram& datagram);

    InboxLimits m_limits;
    std::function<void()> m_onReady;
    std::function<void()> m_onRoom;
    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<net::ReceivedDatagram> m_waiting;
    size_t m_bytes = 0;
    uint64_t m_received = 0;
    bool m_full = false;  // the receiver was told to stop
    bool m_woken = false; // a wait is to end, not yet ended
};

} // namespace velqor::exchange
