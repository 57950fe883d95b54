#include "ConfigTransport.h"

namespace velqor::net {

std::vector<int> ConfigTransport::watchedWith(std::vector<int> slotSockets) const {
    if (m_receiveSocket.isOpen())
        slotSockets.insert(slotSockets.begin(), m_receiveSocket.fd());
    return slotSockets;
}

bool ConfigTransport::start(DatagramHandler onDatagram) {
    if (m_started)
        return false;
    m_started = true;
    m_receiveSocket.open(m_errors);
    m_receiver.watch(watchedWith(m_slots.boundSockets()));
    return m_receiver.start(std::move(onDatagram));
}

void ConfigTransport::refreshAdapterSlots(std::span<const HostAddress> addresses) {
    // On Linux a reply sent to adapter-address:1901 lands on that slot's socket, so
    // bound slots are read too. A socket the refresh will close leaves the
    // receiver's set first, so its number cannot be read after it is reused.
    m_receiver.watch(watchedWith(m_slots.socketsKeptBy(addresses)));
    m_slots.refresh(addresses, m_errors);
    m_receiver.watch(watchedWith(m_slots.boundSockets()));
}

void ConfigTransport::broadcastFrame(std::span<const uint8_t> frame) {
    m_slots.broadcast(frame, m_errors);
}

void ConfigTransport::shutdown() {
    m_receiver.watch(watchedWith({}));
    m_slots.closeAll();
    m_receiver.stop();
    m_receiveSocket.close();
}

} // namespace velqor::net
