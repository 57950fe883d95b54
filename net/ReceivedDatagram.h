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
};

// Runs on the receiver thread with the datagrams of one wake-up, in arrival
// order. It must only hand them on (into a queue, or posted to another thread).
using DatagramBatchHandler = std::function<void(std::vector<ReceivedDatagram>&&)>;

} // namespace velqor::net
