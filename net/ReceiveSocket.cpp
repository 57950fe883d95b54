#include "ReceiveSocket.h"

namespace velqor::net {

void ReceiveSocket::open(NetErrorSink& errors, uint16_t port) {
    m_bound = false;
    // POSIX has no socket library to start, so there is no start-up step to fail.
    if (!m_socket.open())
        errors.report("套接字错误,请检查错误并重新打开软件");
    if (!m_socket.setBroadcast(true))
        errors.report("设置规则失败1");
    if (!m_socket.setReuseAddress(true))
        errors.report("设置规则失败2");
    // The forced size passes the rmem_max cap when we hold CAP_NET_ADMIN; otherwise
    // the kernel clamps the plain request. Either way a small queue is no failure.
    if (!m_socket.forceReceiveBufferSize(RECEIVE_BUFFER_BYTES))
        m_socket.setReceiveBufferSize(RECEIVE_BUFFER_BYTES);
    m_bound = m_socket.isOpen() && m_socket.bind(Endpoint{ANY_ADDRESS, port});
}

} // namespace velqor::net
