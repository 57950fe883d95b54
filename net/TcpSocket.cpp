/*
 * Owns at most one TCP descriptor, with -1 standing for none, and closes it on destruction, on
 * move assignment and before listening anew. A listening socket hands out each connection as a new
 * owning object together with its peer, the addresses converted between host and network byte
 * order on the way.
 */
#include "TcpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace velqor::net {

TcpSocket::~TcpSocket() {
    close();
}

// Leaves -1 behind, so just one of the two objects closes the descriptor.
TcpSocket::TcpSocket(TcpSocket&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
    // Without this test a self-move would close the descriptor it is meant to keep.
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

bool TcpSocket::listen(const Endpoint& local, int backlog) {
    close();
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (m_fd < 0)
        return false;
    const int on = 1;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(local.port);
    sa.sin_addr.s_addr = htonl(local.address);
    if (::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(m_fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 ||
        ::listen(m_fd, backlog) != 0) {
        // Saved because close may overwrite the errno the caller is to read.
        const int error = errno;
        close();
        errno = error;
        return false;
    }
    return true;
}

std::optional<TcpSocket::Accepted> TcpSocket::accept() const {
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    // On Linux an accepted socket does not inherit the listener's non-blocking mode, so the flags
    // are given again.
    const int fd =
        ::accept4(m_fd, reinterpret_cast<sockaddr*>(&sa), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const int on = 1;
    (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on); // best effort
    return Accepted{TcpSocket(fd), Endpoint{ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)}};
}

long TcpSocket::receive(std::span<uint8_t> buffer) const {
    return ::recv(m_fd, buffer.data(), buffer.size(), 0);
}

void TcpSocket::close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace velqor::net
