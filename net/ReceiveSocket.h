#pragma once
// The receiving endpoint: one UDP socket on 0.0.0.0:1901 that every reply
// broadcast on the LAN reaches.

#include "ConfigFrame.h"
#include "NetErrorSink.h"
#include "UdpSocket.h"

namespace velqor::net {

class ReceiveSocket {
public:
    // Kernel receive queue asked for, so a burst of replies is not dropped.
    static constexpr int RECEIVE_BUFFER_BYTES = 4 * 1024 * 1024;

    // Creates the socket, sets SO_BROADCAST and SO_REUSEADDR, sizes the receive
    // queue and binds to 0.0.0.0:port, in that order, reporting each failed step.
    // Each step goes on after a failure: a failed creation therefore also reports
    // both option steps. A queue that cannot be enlarged is no failure.
    void open(NetErrorSink& errors, uint16_t port = CONFIG_PORT);
    void close() {
        m_socket.close();
        m_bound = false;
    }

    bool isOpen() const { return m_socket.isOpen(); }
    bool isBound() const { return m_bound; }
    int fd() const { return m_socket.fd(); }

private:
    UdpSocket m_socket;
    bool m_bound = false;
};

} // namespace velqor::net
