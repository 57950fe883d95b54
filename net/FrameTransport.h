#pragma once
// What the exchange layer needs from a transport: receive every datagram on the
// configuration port, keep one sending endpoint per adapter, broadcast requests.
// ConfigTransport is the real one; tests put a fake in its place.

#include "HostAddresses.h"
#include "ReceivedDatagram.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velqor::net {

class FrameTransport {
public:
    virtual ~FrameTransport() = default;

    // Opens the receiving endpoint and starts handing datagrams to onBatch.
    // Runs once; false when it ran before or nothing can be received.
    [[nodiscard]] virtual bool start(DatagramBatchHandler onBatch) = 0;
    // Gives slot i the i-th address (first ten used).
    virtual void refreshAdapterSlots(std::span<const HostAddress> addresses) = 0;
    // Sends one finished request through every bound slot.
    virtual void broadcastFrame(std::span<const uint8_t> frame) = 0;
    // Stops receiving and closes every socket; no handler call after it returns.
    virtual void shutdown() = 0;
    // After the batch handler said it had no room: reading goes on. Any thread.
    virtual void resumeReceiving() = 0;

    // Interface names of the bound sending endpoints, in slot order.
    virtual std::vector<std::string> boundInterfaceNames() const = 0;
    // Whether the receiving endpoint is bound to the configuration port.
    virtual bool receiving() const = 0;
    // Datagrams the kernel dropped for a full receive queue, so far; 0 where
    // nobody counts them (see kernelDropsCounted).
    virtual uint64_t kernelDrops() const = 0;
    // Whether kernelDrops is known: false on Windows, which keeps no such count.
    virtual bool kernelDropsCounted() const { return true; }
    // The receive queue the kernel gave the receiving endpoint; 0 when unknown.
    virtual int receiveQueueBytes() const = 0;
};

} // namespace velqor::net
