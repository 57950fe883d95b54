/*
 * Stands in for the network in a test: broadcasts are stored, and incoming batches go to the
 * handler given to start(), on the thread that calls receive(). One mutex guards the shared state.
 * Batches are delivered only between start() and shutdown(), and frames are recorded only while
 * the interface list is not empty.
 */
#include "FakeTransport.h"

namespace velqor::test {

bool FakeTransport::start(net::DatagramBatchHandler onBatch) {
    std::lock_guard lock(m_mutex);
    // shutdown() leaves m_started set, so a stopped transport cannot be started again.
    if (m_started)
        return false;
    m_started = true;
    m_onBatch = std::move(onBatch);
    return true;
}

void FakeTransport::refreshAdapterSlots(std::span<const net::HostAddress> addresses) {
    std::lock_guard lock(m_mutex);
    m_interfaces.clear();
    for (const net::HostAddress& address : addresses)
        m_interfaces.push_back(address.interfaceName);
}

void FakeTransport::broadcastFrame(std::span<const uint8_t> frame) {
    std::lock_guard lock(m_mutex);
    // A frame is recorded once, however many interfaces are bound.
    if (!m_interfaces.empty())
        m_sent.emplace_back(frame.begin(), frame.end());
}

void FakeTransport::shutdown() {
    std::lock_guard lock(m_mutex);
    m_stopped = true;
    m_interfaces.clear();
}

std::vector<std::string> FakeTransport::boundInterfaceNames() const {
    std::lock_guard lock(m_mutex);
    return m_interfaces;
}

bool FakeTransport::receiving() const {
    std::lock_guard lock(m_mutex);
    return m_started && !m_stopped;
}

bool FakeTransport::receive(std::vector<net::ReceivedDatagram> batch) {
    net::DatagramBatchHandler handler;
    {
        std::lock_guard lock(m_mutex);
        // A batch that is ignored answers true, so it does not count as a pause.
        if (!m_started || m_stopped)
            return true;
        // The handler is copied and then called without the lock: it may call broadcastFrame() or
        // resumeReceiving(), which would deadlock on this mutex.
        handler = m_onBatch;
    }
    const bool room = handler(std::move(batch));
    if (!room) {
        std::lock_guard lock(m_mutex);
        ++m_pausesAsked;
    }
    return room;
}

bool FakeTransport::receive(std::vector<uint8_t> datagram, net::Endpoint sender) {
    std::vector<net::ReceivedDatagram> batch;
    batch.push_back(net::ReceivedDatagram{std::move(datagram), sender, 1});
    return receive(std::move(batch));
}

void FakeTransport::resumeReceiving() {
    std::lock_guard lock(m_mutex);
    // Only counts: receive() holds nothing back after a false answer, so there is nothing to
    // release.
    ++m_resumes;
}

uint64_t FakeTransport::kernelDrops() const {
    std::lock_guard lock(m_mutex);
    return m_kernelDrops;
}

void FakeTransport::setKernelDrops(uint64_t drops) {
    std::lock_guard lock(m_mutex);
    m_kernelDrops = drops;
}

int FakeTransport::pausesAsked() const {
    std::lock_guard lock(m_mutex);
    return m_pausesAsked;
}

int FakeTransport::resumes() const {
    std::lock_guard lock(m_mutex);
    return m_resumes;
}

std::vector<std::vector<uint8_t>> FakeTransport::sent() const {
    std::lock_guard lock(m_mutex);
    return m_sent;
}

void FakeTransport::clearSent() {
    std::lock_guard lock(m_mutex);
    m_sent.clear();
}

} // namespace velqor::test
