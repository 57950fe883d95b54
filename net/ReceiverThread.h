#pragma once
// The receiver thread: waits on a set of UDP sockets, drains them in batches
// (DatagramReader), and hands the datagrams of each wake-up, with their own bytes, to
// a callback in one batch, in arrival order. It never decodes.

#include "ReceivedDatagram.h"
#include "UdpSocket.h"
#include "WakeablePoll.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velqor::net {

class ReceiverThread {
public:
    ReceiverThread() = default;
    ~ReceiverThread();
    ReceiverThread(const ReceiverThread&) = delete;
    ReceiverThread& operator=(const ReceiverThread&) = delete;

    // Starts the thread once. False if the wake-up descriptor or the thread
    // cannot be created, or if it was started before.
    // onBatch must not call back into the object that owns this thread (watch
    // and stop would wait for the thread that is running it).
    [[nodiscard]] bool start(DatagramBatchHandler onBatch);

    // Replaces the set of sockets that are read. When the thread runs this returns
    // only once the thread has taken the new set, so a socket left out may be
    // closed right after: it is never read again.
    void watch(std::vector<SocketHandle> sockets);

    // Wakes the thread and joins it. Idempotent.
    void stop();

    // After the handler said it had no room: reading goes on. Any thread.
    void resume() { m_poll.wake(); }

    bool running() const { return m_thread.joinable(); }

    // Datagrams the kernel dropped because a socket's queue was full, over
    // every socket read so far (as far as later datagrams told).
    uint64_t kernelDrops() const { return m_kernelDrops.load(std::memory_order_relaxed); }

private:
    void run();

    DatagramBatchHandler m_onBatch;
    std::thread m_thread;
    WakeablePoll m_poll;

    std::mutex m_mutex;
    std::condition_variable m_adopted;
    std::vector<SocketHandle> m_requested;
    uint64_t m_requestedGeneration = 0;
    uint64_t m_adoptedGeneration = 0;
    bool m_stopRequested = false;
    bool m_finished = false;

    std::atomic<uint64_t> m_kernelDrops{0};
};

} // namespace velqor::net
