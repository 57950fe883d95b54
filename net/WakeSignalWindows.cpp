#include "WakeSignal.h"

#include <array>
#include <cstdint>

namespace velqor::net {

// The socket sends to its own address, so nothing outside the process can be
// reached, and a datagram from anyone else is only a spurious wake.
WakeSignal::WakeSignal() {
    const SocketHandle socket = OpenSocket(SocketType::Udp);
    if (socket == NO_SOCKET)
        return;
    const auto bound = BindSocket(socket, Endpoint{LOOPBACK_ADDRESS, 0}) == 0
                           ? LocalEndpoint(socket)
                           : std::nullopt;
    if (!bound || !SetNonBlocking(socket) || StartConnect(socket, *bound) != 0) {
        CloseSocket(socket);
        return;
    }
    m_handle = socket;
}

WakeSignal::~WakeSignal() {
    CloseSocket(m_handle);
}

void WakeSignal::signal() {
    // A full queue already holds a wake.
    const uint8_t one = 1;
    (void)SendBytes(m_handle, std::span(&one, 1));
}

void WakeSignal::clear() {
    std::array<uint8_t, 16> bytes{};
    while (ReceiveBytes(m_handle, bytes) > 0) {
    }
}

} // namespace velqor::net
