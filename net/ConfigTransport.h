#pragma once
// Everything the window and the command line need to move configuration frames:
// the receiving endpoint, the ten adapter slots and the receiver thread.
//
// Threads: every method is called from one thread (the UI thread, or the command
// line's main thread). The datagram handler runs on the receiver thread; it should
// only hand the datagram on (post it to the UI thread, push it into a queue) and
// must not call back into the transport. Failure reports go to the sink on the
// calling thread.
//
//     ConfigTransport transport(sink);
//     transport.start([](ReceivedDatagram&& d) { /* post d to the UI thread */ });
//     transport.refreshAdapterSlots(ListHostAddresses());   // on each Search
//     transport.broadcastFrame(frame);                      // every request
//     transport.shutdown();                                 // or the destructor

#include "net/AdapterSlots.h"
#include "net/HostAddresses.h"
#include "net/NetErrorSink.h"
#include "net/ReceiveSocket.h"
#include "net/ReceiverThread.h"

#include <cstdint>
#include <span>

namespace velqor::net {

class ConfigTransport {
public:
    using DatagramHandler = ReceiverThread::DatagramHandler;

    // The sink must outlive the transport.
    explicit ConfigTransport(NetErrorSink& errors) : m_errors(errors) {}
    ~ConfigTransport() { shutdown(); }
    ConfigTransport(const ConfigTransport&) = delete;
    ConfigTransport& operator=(const ConfigTransport&) = delete;

    // Opens the receiving endpoint on 0.0.0.0:1901 (reporting its failures) and
    // starts the receiver thread, which hands every datagram of 1 to 1024 bytes
    // that reaches the endpoint or a bound slot to onDatagram, in arrival order.
    // Runs once; false if called again or if the thread could not be started
    // (nothing is then received).
    bool start(DatagramHandler onDatagram);

    // Gives slot i the i-th address (first ten used): unchanged bound slots are
    // kept, the others reopened, failures reported. Before the first refresh
    // nothing is sent.
    void refreshAdapterSlots(std::span<const HostAddress> addresses);

    // Sends one finished request through every bound slot to 255.255.255.255:1901.
    void broadcastFrame(std::span<const uint8_t> frame);

    // Closes the slots, stops and joins the receiver thread, closes the receiving
    // endpoint. No handler call happens after it returns. Idempotent.
    void shutdown();

    const AdapterSlots& adapterSlots() const { return m_slots; }
    const ReceiveSocket& receiveSocket() const { return m_receiveSocket; }

private:
    std::vector<int> watchedWith(std::vector<int> slotSockets) const;

    NetErrorSink& m_errors;
    ReceiveSocket m_receiveSocket;
    AdapterSlots m_slots;
    ReceiverThread m_receiver;
    bool m_started = false;
};

} // namespace velqor::net
