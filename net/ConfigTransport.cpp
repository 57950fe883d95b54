#include "ConfigTransport.h"

#include <algorithm>
#include <cerrno>

namespace velqor::net {

std::vector<SocketHandle>
ConfigTransport::watchedWith(std::vector<SocketHandle> slotSockets) const {
    if (m_receiveSocket.isOpen())
        slotSockets.insert(slotSockets.begin(), m_receiveSocket.fd());
    return slotSockets;
}

bool ConfigTransport::start(DatagramBatchHandler onBatch) {
    m_owner.check();
    if (m_started)
        return false;
    m_started = true;
    m_receiveSocket.open(m_errors, CONFIG_PORT, m_queue);
    m_receiver.watch(watchedWith(m_slots.boundSockets()));
    if (!m_receiver.start(std::move(onBatch))) {
        m_errors.report(NetFailure{NetStep::StartReceiver, errno, -1, 0, {}});
        return false;
    }
    return true;
}

void ConfigTransport::refreshAdapterSlots(std::span<const HostAddress> addresses) {
    m_owner.check();
    // On Linux a reply sent to adapter-address:1901 lands on that slot's socket, so
    // bound slots are read too. A socket the refresh will close leaves the
    // receiver's set first, so its number cannot be read after it is reused.
    m_receiver.watch(watchedWith(m_slots.socketsKeptBy(addresses)));
    m_slots.refresh(addresses, m_errors);
    m_receiver.watch(watchedWith(m_slots.boundSockets()));
}

void ConfigTransport::broadcastFrame(std::span<const uint8_t> frame) {
    m_owner.check();
    m_slots.broadcast(frame, m_errors);
}

void ConfigTransport::shutdown() {
    m_owner.check();
    m_receiver.watch(watchedWith({}));
    m_slots.closeAll();
    m_receiver.stop();
    m_receiveSocket.close();
}

uint64_t ConfigTransport::kernelDrops() const {
    // What the sockets say now, and what their datagrams said (which also counts
    // sockets a refresh has closed since).
    uint64_t now = 0;
    if (m_receiveSocket.isOpen())
        now += m_receiveSocket.socket().kernelDrops().value_or(0);
    for (const AdapterSlot& slot : m_slots.slots())
        if (slot.bound)
            now += slot.sock.kernelDrops().value_or(0);
    return std::max(now, m_receiver.kernelDrops());
}

std::vector<std::string> ConfigTransport::boundInterfaceNames() const {
    return m_slots.boundInterfaceNames();
}

} // namespace velqor::net
