#pragma once
// The real transport: the receiving endpoint, the ten adapter slots and the
// receiver thread.
//
// Threads: every method is called from the thread that owns the transport (the
// UI thread, or the command line's main thread; checked in debug builds). The
// batch handler runs on the receiver thread; it should only hand the datagrams
// on and must not call back into the transport. Failure reports go to the sink
// on the owning thread.
//
//     ConfigTransport transport(sink);
//     transport.start([](std::vector<ReceivedDatagram>&& batch) { /* queue it */ });
//     transport.refreshAdapterSlots(ListHostAddresses());   // on each Search
//     transport.broadcastFrame(frame);                      // every request
//     transport.shutdown();                                 // or the destructor

#include "AdapterSlots.h"
#include "FrameTransport.h"
#include "HostAddresses.h"
#include "NetErrorSink.h"
#include "ReceiveSocket.h"
#include "ReceiverThread.h"
#include "ThreadOwner.h"

#include <cstdint>
#include <span>

namespace velqor::net {

class ConfigTransport : public FrameTransport {
public:
    // The sink must outlive the transport.
    explicit ConfigTransport(NetErrorSink& errors, ReceiveQueue queue = {})
        : m_errors(errors), m_queue(queue) {}
    ~ConfigTransport() override { shutdown(); }
    ConfigTransport(const ConfigTransport&) = delete;
    ConfigTransport& operator=(const ConfigTransport&) = delete;

    // Opens the receiving endpoint on 0.0.0.0:1901 (reporting its failures) and
    // starts the receiver thread, which hands every datagram of 1 to 1024 bytes
    // that reaches the endpoint or a bound slot to onBatch, in arrival order.
    // Runs once; false if called again or if the thread could not be started
    // (reported; nothing is then received).
    [[nodiscard]] bool start(DatagramBatchHandler onBatch) override;

    // Unchanged bound slots are kept, the others reopened, slots past the list
    // closed (after they leave the receiver's set), failures reported.
    // Before the first refresh nothing is sent.
    void refreshAdapterSlots(std::span<const HostAddress> addresses) override;

    // To 255.255.255.255:1901; a failed send is reported and the next slot sends.
    void broadcastFrame(std::span<const uint8_t> frame) override;

    // Closes the slots, stops and joins the receiver thread, closes the receiving
    // endpoint. Idempotent.
    void shutdown() override;

    void resumeReceiving() override { m_receiver.resume(); }

    std::vector<std::string> boundInterfaceNames() const override;
    bool receiving() const override {
        return m_receiveSocket.isOpen() && m_receiveSocket.isBound();
    }
    uint64_t kernelDrops() const override;
    bool kernelDropsCounted() const override { return RECEIVE_DROPS_COUNTED; }
    int receiveQueueBytes() const override { return m_receiveSocket.queueBytes(); }

    const AdapterSlots& adapterSlots() const { return m_slots; }
    const ReceiveSocket& receiveSocket() const { return m_receiveSocket; }

private:
    std::vector<SocketHandle> watchedWith(std::vector<SocketHandle> slotSockets) const;

    NetErrorSink& m_errors;
    ReceiveQueue m_queue;
    ThreadOwner m_owner;
    ReceiveSocket m_receiveSocket;
    AdapterSlots m_slots;
    ReceiverThread m_receiver;
    bool m_started = false;
};

} // namespace velqor::net
