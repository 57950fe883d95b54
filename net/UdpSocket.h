#pragma once
// An owned IPv4 UDP socket. Thin over POSIX: each call says whether it worked and
// leaves errno for the caller to report.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace velqor::net {

// An IPv4 address and port, both in host byte order.
struct Endpoint {
    uint32_t address = 0;
    uint16_t port = 0;

    bool operator==(const Endpoint&) const = default;
};

inline constexpr uint32_t ANY_ADDRESS = 0x00000000;
inline constexpr uint32_t LIMITED_BROADCAST = 0xFFFFFFFF;
inline constexpr uint32_t LOOPBACK_ADDRESS = 0x7F000001;

class UdpSocket {
public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(UdpSocket&& other) noexcept;
    UdpSocket& operator=(UdpSocket&& other) noexcept;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Creates the socket (closing any held one). False with errno set on failure.
    [[nodiscard]] bool open();
    void close();
    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    [[nodiscard]] bool setBroadcast(bool on);
    [[nodiscard]] bool setReuseAddress(bool on);
    [[nodiscard]] bool setReceiveBufferSize(int bytes);
    // SO_RCVBUF as it reads back (the kernel doubles what it was asked for).
    [[nodiscard]] std::optional<int> receiveBufferSize() const;
    // Datagrams the kernel dropped for this socket (a full queue), so far.
    [[nodiscard]] std::optional<uint32_t> kernelDrops() const;
    // SO_RCVBUFFORCE: passes net.core.rmem_max, needs CAP_NET_ADMIN.
    [[nodiscard]] bool forceReceiveBufferSize(int bytes);
    [[nodiscard]] bool bind(const Endpoint& local);
    // Returns the bind call's own result (0 or -1), for reports that show it.
    [[nodiscard]] int bindResult(const Endpoint& local);

    // Bytes sent, or -1 with errno set.
    [[nodiscard]] long sendTo(std::span<const uint8_t> data, const Endpoint& to);

    // Receives one datagram without blocking. The datagram's real length is
    // returned even when it was larger than the buffer (the buffer then holds a
    // truncated copy); empty when nothing is queued or on error.
    [[nodiscard]] std::optional<size_t> receiveFrom(std::span<uint8_t> buffer,
                                                    Endpoint* from = nullptr);

    [[nodiscard]] std::optional<Endpoint> localEndpoint() const;

private:
    int m_fd = -1;
};

} // namespace velqor::net
