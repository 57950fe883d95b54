#pragma once
// The receiving endpoint: one UDP socket on 0.0.0.0:1901 that every reply
// broadcast on the LAN reaches.

#include "ConfigFrame.h"
#include "NetErrorSink.h"
#include "UdpSocket.h"

namespace velqor::net {

// How big a kernel receive queue to ask for.
struct ReceiveQueue {
    // Room for a burst of replies: a search answered by thousands of modules.
    int bytes = 4 * 1024 * 1024;
    // SO_RCVBUFFORCE first (Linux), which passes net.core.rmem_max with CAP_NET_ADMIN.
    // Without it (or without the capability) the kernel caps SO_RCVBUF there.
    bool force = true;
};

class ReceiveSocket {
public:
    // Creates the socket, sets SO_BROADCAST and SO_REUSEADDR, sizes the receive
    // queue and binds to 0.0.0.0:port, in that order, reporting each failed step.
    // Each step goes on after a failure: a failed creation therefore also reports
    // both option steps. A queue that cannot be enlarged is no failure.
    void open(NetErrorSink& errors, uint16_t port = CONFIG_PORT, ReceiveQueue queue = {});
    void close() {
        m_socket.close();
        m_bound = false;
    }

    bool isOpen() const { return m_socket.isOpen(); }
    bool isBound() const { return m_bound; }
    SocketHandle fd() const { return m_socket.fd(); }
    const UdpSocket& socket() const { return m_socket; }
    // The queue the kernel gave (SO_RCVBUF as it reads back); 0 when not open.
    int queueBytes() const;

private:
    UdpSocket m_socket;
    bool m_bound = false;
};

} // namespace velqor::net
