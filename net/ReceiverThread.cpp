#include "ReceiverThread.h"

#include "DatagramReader.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <system_error>
#include <thread>

namespace velqor::net {

namespace {

// Bounds what one wake-up holds before handing it over; poll reports the rest at once.
constexpr size_t MAX_DATAGRAMS_PER_WAKE = 4096;

} // namespace

ReceiverThread::~ReceiverThread() {
    stop();
}

bool ReceiverThread::start(DatagramBatchHandler onBatch) {
    if (m_thread.joinable() || m_stopRequested || !m_poll.valid())
        return false;
    m_onBatch = std::move(onBatch);
    try {
        m_thread = std::thread(&ReceiverThread::run, this);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void ReceiverThread::watch(std::vector<SocketHandle> fds) {
    std::unique_lock lock(m_mutex);
    // The set it reads already: no need to wait for it to finish what it reads.
    if (fds == m_requested && m_adoptedGeneration == m_requestedGeneration)
        return;
    m_requested = std::move(fds);
    const uint64_t generation = ++m_requestedGeneration;
    if (!m_thread.joinable() || m_thread.get_id() == std::this_thread::get_id())
        return;
    m_poll.wake();
    m_adopted.wait(lock, [&] { return m_adoptedGeneration >= generation || m_finished; });
}

void ReceiverThread::stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopRequested = true;
    }
    if (!m_thread.joinable())
        return;
    m_poll.wake();
    m_thread.join();
}

void ReceiverThread::run() {
    std::vector<SocketHandle> fds;
    // Per socket, its drop count as its datagrams last reported it.
    std::map<SocketHandle, uint32_t> dropsSeen;
    std::vector<StampedDatagram> batch;
    // 64 KiB of buffers: on the heap rather than on the thread's stack.
    auto reader = std::make_unique<DatagramReader>();
    bool takerFull = false;
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopRequested)
                break;
            if (m_adoptedGeneration != m_requestedGeneration) {
                fds = m_requested;
                m_adoptedGeneration = m_requestedGeneration;
                m_adopted.notify_all();
                std::for_each(fds.begin(), fds.end(), DatagramReader::enableArrivalDetails);
                std::erase_if(dropsSeen, [&](const auto& seen) {
                    return std::find(fds.begin(), fds.end(), seen.first) == fds.end();
                });
            }
        }

        if (takerFull) {
            // Whoever takes the datagrams has no room: what arrives waits in the
            // kernel's queue, and overflows there, until resume() (or a stop).
            (void)m_poll.wait({});
            takerFull = false;
            continue;
        }
        // Asleep until a datagram or a wake-up: a burst that outruns the thread
        // waits in the kernel's queue (4 MiB asked for), which counts what it
        // drops, and the next wake-up drains it all.
        if (!m_poll.wait(fds).readable)
            continue; // woken to stop or to take a new set, or interrupted
        // Every socket is read until a whole pass finds nothing new: a datagram that
        // lands on one socket while another is being read still joins this batch, so
        // sorting by arrival time puts it in its place.
        batch.clear();
        size_t budget = MAX_DATAGRAMS_PER_WAKE;
        for (bool more = true; more && budget > 0;) {
            more = false;
            for (SocketHandle fd : fds) {
                uint32_t& drops = dropsSeen[fd];
                const uint32_t before = drops;
                for (size_t taken;
                     budget > 0 && (taken = reader->read(fd, budget, batch, drops));) {
                    budget -= taken;
                    more = true;
                }
                if (drops > before)
                    m_kernelDrops.fetch_add(drops - before, std::memory_order_relaxed);
            }
        }
        std::stable_sort(batch.begin(), batch.end(),
                         [](const StampedDatagram& a, const StampedDatagram& b) {
                             return a.arrivalNs < b.arrivalNs;
                         });
        if (batch.empty())
            continue;
        std::vector<ReceivedDatagram> handed;
        handed.reserve(batch.size());
        for (StampedDatagram& s : batch)
            handed.push_back(std::move(s.datagram));
        takerFull = !m_onBatch(std::move(handed));
    }
    std::lock_guard lock(m_mutex);
    m_finished = true;
    m_adopted.notify_all();
}

} // namespace velqor::net
