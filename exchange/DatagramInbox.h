#pragma once
// The hand-over from the receiver thread to the front end's thread: batches go
// in on one side, the front end takes everything that waits on the other. The
// front end learns that datagrams wait from a callback (the window posts itself
// a call) or by blocking (the command line).

#include "ReceivedDatagram.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace velqor::exchange {

class DatagramInbox {
public:
    // Runs on the receiver thread each time datagrams start to wait in an empty
    // inbox: once per batch that the front end has not yet taken, not once per
    // datagram. Set before the receiver starts.
    void setOnReady(std::function<void()> onReady) { m_onReady = std::move(onReady); }

    // Receiver thread.
    void push(std::vector<net::ReceivedDatagram>&& batch);

    // Front end: everything that waits, oldest first.
    std::vector<net::ReceivedDatagram> takeAll();
    // Front end: returns once something waits, or at until.
    void waitUntil(std::chrono::steady_clock::time_point until);

private:
    std::function<void()> m_onReady;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<net::ReceivedDatagram> m_waiting;
};

} // namespace velqor::exchange
