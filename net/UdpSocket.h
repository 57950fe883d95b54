#pragma once
// An owned IPv4 UDP socket. Thin over the platform seam (Sockets.h): each call
// says whether it worked and leaves LastSocketError() for the caller to report.

#include "Sockets.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace velqor::net {

class UdpSocket {
public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(UdpSocket&& other) noexcept;
    UdpSocket& operator=(UdpSocket&& other) noexcept;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Creates the socket (closing any held one). False with the error set on failure.
    [[nodiscard]] bool open();
    void close();
    bool isOpen() const { return m_fd != NO_SOCKET; }
    SocketHandle fd() const { return m_fd; }

    [[nodiscard]] bool setBroadcast(bool on);
    [[nodiscard]] bool setReuseAddress(bool on);
    [[nodiscard]] bool setReceiveBufferSize(int bytes);
    // SO_RCVBUF as it reads back (the kernel doubles what it was asked for).
    [[nodiscard]] std::optional<int> receiveBufferSize() const;
    // Datagrams the kernel dropped for this socket (a full queue), so far; empty
    // where the platform does not count them.
    [[nodiscard]] std::optional<uint32_t> kernelDrops() const;
    // SO_RCVBUFFORCE: passes net.core.rmem_max, needs CAP_NET_ADMIN (Linux only).
    [[nodiscard]] bool forceReceiveBufferSize(int bytes);
    [[nodiscard]] bool bind(const Endpoint& local);
    // Returns the bind call's own result (0 or -1), for reports that show it.
    [[nodiscard]] int bindResult(const Endpoint& local);

    // Bytes sent, or -1 with the error set.
    [[nodiscard]] long sendTo(std::span<const uint8_t> data, const Endpoint& to);

    // Receives one datagram without blocking. The datagram's real length is
    // returned even when it was larger than the buffer (the buffer then holds a
    // truncated copy); empty when nothing is queued or on error.
    [[nodiscard]] std::optional<size_t> receiveFrom(std::span<uint8_t> buffer,
                                                    Endpoint* from = nullptr);

    [[nodiscard]] std::optional<Endpoint> localEndpoint() const;

private:
    SocketHandle m_fd = NO_SOCKET;
};

} // namespace velqor::net
