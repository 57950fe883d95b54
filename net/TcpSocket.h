#pragma once
// An owned IPv4 TCP socket, listening or connected, always non-blocking. Thin over
// the platform seam like UdpSocket: each call says whether it worked and leaves
// LastSocketError().

#include "UdpSocket.h"

#include <cstddef>
#include <optional>
#include <span>

namespace velqor::net {

class TcpSocket {
public:
    TcpSocket() = default;
    ~TcpSocket();
    TcpSocket(TcpSocket&& other) noexcept;
    TcpSocket& operator=(TcpSocket&& other) noexcept;
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // Opens a listening socket on local (closing any held one), SO_REUSEADDR set
    // so that a module can listen again where it listened before. False with errno
    // set (LastSocketError); the socket is closed then.
    [[nodiscard]] bool listen(const Endpoint& local, int backlog);

    struct Accepted;
    // One waiting connection, non-blocking with TCP_NODELAY (small replies must not
    // wait for Nagle), or empty with errno set (EAGAIN when none waits).
    [[nodiscard]] std::optional<Accepted> accept() const;

    // Bytes read into buffer, 0 when the peer closed, -1 with the error set.
    [[nodiscard]] long receive(std::span<uint8_t> buffer) const;
    // Bytes sent, -1 with the error set (EPIPE once the peer has gone; no signal).
    [[nodiscard]] long send(std::span<const uint8_t> bytes) const;
    // Where it listens or is connected from (the port a listen on port 0 got).
    [[nodiscard]] std::optional<Endpoint> localEndpoint() const;

    void close();
    bool isOpen() const { return m_fd != NO_SOCKET; }
    SocketHandle fd() const { return m_fd; }

private:
    explicit TcpSocket(SocketHandle fd) : m_fd(fd) {}
    SocketHandle m_fd = NO_SOCKET;
};

struct TcpSocket::Accepted {
    TcpSocket socket;
    Endpoint peer;
};

} // namespace velqor::net
