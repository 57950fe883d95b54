/*
 * Owns one TCP handle and closes it once. Moving from a socket leaves NO_SOCKET behind, which
 * CloseSocket ignores, so a moved-from or closed object can be destroyed or closed again. Both
 * listen() and move assignment first close the handle they hold.
 */
#include "TcpSocket.h"

#include <utility>

namespace velqor::net {

TcpSocket::~TcpSocket() {
    close();
}

TcpSocket::TcpSocket(TcpSocket&& other) noexcept : m_fd(std::exchange(other.m_fd, NO_SOCKET)) {}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, NO_SOCKET);
    }
    return *this;
}

bool TcpSocket::listen(const Endpoint& local, int backlog) {
    close();
    m_fd = OpenSocket(SocketType::Tcp);
    if (m_fd == NO_SOCKET)
        return false;
    if (!SetSocketOption(m_fd, SocketOption::ReuseAddress, 1) || BindSocket(m_fd, local) != 0 ||
        !ListenOn(m_fd, backlog)) {
        // Read before close(), which may change it, then put back so the caller learns which step
        // failed.
        const int error = LastSocketError();
        close();
        SetLastSocketError(error);
        return false;
    }
    return true;
}

std::optional<TcpSocket::Accepted> TcpSocket::accept() const {
    Endpoint peer;
    const SocketHandle accepted = AcceptConnection(m_fd, &peer);
    if (accepted == NO_SOCKET)
        return std::nullopt;
    (void)SetSocketOption(accepted, SocketOption::NoDelay, 1); // best effort
    return Accepted{TcpSocket(accepted), peer};
}

long TcpSocket::receive(std::span<uint8_t> buffer) const {
    return ReceiveBytes(m_fd, buffer);
}

long TcpSocket::send(std::span<const uint8_t> bytes) const {
    return SendBytes(m_fd, bytes);
}

std::optional<Endpoint> TcpSocket::localEndpoint() const {
    return LocalEndpoint(m_fd);
}

void TcpSocket::close() {
    // The member is cleared before the handle is released, so it never names a closed socket.
    CloseSocket(std::exchange(m_fd, NO_SOCKET));
}

} // namespace velqor::net
