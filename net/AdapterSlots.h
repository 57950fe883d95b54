#pragma once
// The sending endpoints: one UDP socket per host address, bound to
// address:1901, through which every request is broadcast. Used by the thread
// that owns the transport.

#include "ConfigFrame.h"
#include "HostAddresses.h"
#include "NetErrorSink.h"
#include "UdpSocket.h"

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace velqor::net {

inline constexpr size_t ADAPTER_SLOT_COUNT = 10;

struct AdapterSlot {
    Endpoint localAddr; // all zero while the slot is empty
    UdpSocket sock;
    bool bound = false; // only bound slots send and are read
    std::string interfaceName;
};

class AdapterSlots {
public:
    explicit AdapterSlots(uint16_t port = CONFIG_PORT) : m_port(port) {}

    // Slot i takes the i-th of the first ten addresses. A bound slot whose address
    // is unchanged is kept as it is; any other slot is closed, emptied and opened
    // again (SO_BROADCAST, SO_REUSEADDR, bind). After a failed step the socket stays
    // open and unbound until the next refresh; a failed bind keeps the address.
    // Slots beyond the list are closed and emptied.
    void refresh(std::span<const HostAddress> addresses, NetErrorSink& errors);

    // Sends the frame once through every bound slot, slot 0 first, to
    // 255.255.255.255:port. A failed or empty send is reported and the next slot
    // still sends.
    void broadcast(std::span<const uint8_t> frame, NetErrorSink& errors);

    // Sockets of the bound slots that refresh(addresses) would leave open.
    std::vector<SocketHandle> socketsKeptBy(std::span<const HostAddress> addresses) const;
    std::vector<SocketHandle> boundSockets() const;
    // Interface names of the bound slots, in slot order.
    std::vector<std::string> boundInterfaceNames() const;

    // Closes and empties every slot.
    void closeAll();

    const std::array<AdapterSlot, ADAPTER_SLOT_COUNT>& slots() const { return m_adapterSlots; }

private:
    bool keeps(size_t index, uint32_t address) const;
    void reopen(AdapterSlot& slot, const HostAddress& address, NetErrorSink& errors);

    std::array<AdapterSlot, ADAPTER_SLOT_COUNT> m_adapterSlots;
    uint16_t m_port;
};

} // namespace velqor::net
