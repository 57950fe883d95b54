#pragma once
// One datagram as the receiver thread hands it over: its own bytes, the sender,
// and the interface it came in on.

#include "UdpSocket.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace velqor::net {

struct ReceivedDatagram {
    std::vector<uint8_t> bytes; // 1 to MAX_DATAGRAM bytes, exactly as received
    Endpoint sender;
    int interfaceIndex = 0; // the interface it arrived on; 0 when unknown
    // A datagram larger than MAX_DATAGRAM is no reply: it is handed over only so
    // that it can be shown as dropped. bytes then holds its first MAX_DATAGRAM
    // bytes and this its real size; 0 for every datagram that fits.
    size_t oversizeLength = 0;
};

// Runs on the receiver thread with the datagrams of one wake-up, in arrival
// order. It must only hand them on (into a queue, or posted to another thread).
// It returns false when whoever takes them has no room for more: the receiver
// then stops reading, leaving further datagrams to the kernel's queue, until
// resumed.
using DatagramBatchHandler = std::function<bool(std::vector<ReceivedDatagram>&&)>;

} // namespace velqor::net
