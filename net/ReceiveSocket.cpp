#include "ReceiveSocket.h"

namespace velqor::net {

void ReceiveSocket::open(NetErrorSink& errors, uint16_t port, ReceiveQueue queue) {
    m_bound = false;
    const auto report = [&](NetStep step) {
        errors.report(NetFailure{step, LastSocketError(), -1, 0, {}});
    };
    // Each step goes on after a failure, so a socket that could not be created
    // also reports both option steps.
    if (!m_socket.open())
        report(NetStep::OpenReceiveSocket);
    if (!m_socket.setBroadcast(true))
        report(NetStep::ReceiveBroadcastOption);
    if (!m_socket.setReuseAddress(true))
        report(NetStep::ReceiveReuseOption);
    // The forced size passes the rmem_max cap when we hold CAP_NET_ADMIN; otherwise
    // the kernel clamps the plain request. Either way a small queue is no failure.
    if (!(queue.force && m_socket.forceReceiveBufferSize(queue.bytes)))
        (void)m_socket.setReceiveBufferSize(queue.bytes);
    if (!m_socket.isOpen())
        return;
    m_bound = m_socket.bind(Endpoint{ANY_ADDRESS, port});
    if (!m_bound)
        report(NetStep::BindReceiveSocket);
}

int ReceiveSocket::queueBytes() const {
    return m_socket.isOpen() ? m_socket.receiveBufferSize().value_or(0) : 0;
}

} // namespace velqor::net
