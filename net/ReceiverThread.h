#pragma once
// The receiver thread: waits on a set of UDP sockets and hands every datagram,
// with its own bytes, to a callback, in arrival order. It never decodes.

#include "net/UdpSocket.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velqor::net {

struct ReceivedDatagram {
    std::vector<uint8_t> bytes; // 1 to MAX_DATAGRAM bytes, exactly as received
    Endpoint sender;
    int interfaceIndex = 0; // the interface it arrived on; 0 when unknown
};

class ReceiverThread {
public:
    // Runs on the receiver thread. It must not call back into the object that owns
    // this thread (watch/stop would wait for the thread that is running it).
    using DatagramHandler = std::function<void(ReceivedDatagram&&)>;

    ReceiverThread() = default;
    ~ReceiverThread();
    ReceiverThread(const ReceiverThread&) = delete;
    ReceiverThread& operator=(const ReceiverThread&) = delete;

    // Starts the thread once. False if the wake-up descriptor or the thread
    // cannot be created, or if it was started before.
    bool start(DatagramHandler onDatagram);

    // Replaces the set of sockets that are read. When the thread runs this returns
    // only once the thread has taken the new set, so a socket left out may be
    // closed right after: it is never read again.
    void watch(std::vector<int> fds);

    // Wakes the thread and joins it. Idempotent.
    void stop();

    bool running() const { return m_thread.joinable(); }

private:
    void run();
    void wake();

    DatagramHandler m_onDatagram;
    std::thread m_thread;
    int m_wakeFd = -1;

    std::mutex m_mutex;
    std::condition_variable m_adopted;
    std::vector<int> m_requested;
    uint64_t m_requestedGeneration = 0;
    uint64_t m_adoptedGeneration = 0;
    bool m_stopRequested = false;
    bool m_finished = false;
};

} // namespace velqor::net
