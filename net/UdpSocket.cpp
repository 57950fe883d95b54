/*
 * Wraps one owned UDP descriptor, -1 when there is none, and passes the results of the system
 * calls on with errno untouched. Endpoints stay in host byte order outside and are converted only
 * at the calls that take or fill a sockaddr. The options, bind, send and receive all need open to
 * have succeeded first; on a closed socket the descriptor is -1 and they fail with EBADF rather
 * than crash.
 */
#include "UdpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace velqor::net {

namespace {

sockaddr_in ToSockaddr(const Endpoint& e) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(e.port);
    sa.sin_addr.s_addr = htonl(e.address);
    return sa;
}

Endpoint FromSockaddr(const sockaddr_in& sa) {
    return Endpoint{ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)};
}

// Takes the value as an int, so a bool arrives as the 0 or 1 that on/off options expect.
bool SetIntOption(int fd, int level, int name, int value) {
    return ::setsockopt(fd, level, name, &value, sizeof value) == 0;
}

} // namespace

UdpSocket::~UdpSocket() {
    close();
}

// The source is left closed, so its destructor does not close the descriptor that moved here.
UdpSocket::UdpSocket(UdpSocket&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
    // A self-move must not close the descriptor it holds.
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

bool UdpSocket::open() {
    close();
    // The socket itself is blocking; receiveFrom avoids waiting by passing MSG_DONTWAIT on each
    // call.
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    return m_fd >= 0;
}

void UdpSocket::close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool UdpSocket::setBroadcast(bool on) {
    return SetIntOption(m_fd, SOL_SOCKET, SO_BROADCAST, on);
}

bool UdpSocket::setReuseAddress(bool on) {
    return SetIntOption(m_fd, SOL_SOCKET, SO_REUSEADDR, on);
}

bool UdpSocket::setReceiveBufferSize(int bytes) {
    return SetIntOption(m_fd, SOL_SOCKET, SO_RCVBUF, bytes);
}

std::optional<int> UdpSocket::receiveBufferSize() const {
    int value = 0;
    socklen_t length = sizeof value;
    if (::getsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &value, &length) != 0)
        return std::nullopt;
    return value;
}

std::optional<uint32_t> UdpSocket::kernelDrops() const {
    uint32_t info[SK_MEMINFO_VARS] = {};
    socklen_t length = sizeof info;
    // The kernel sets length to what it filled in. The drop count is at index 8, so at least 36
    // bytes must have come back for it to be real and not the initial zero.
    if (::getsockopt(m_fd, SOL_SOCKET, SO_MEMINFO, info, &length) != 0 ||
        length < (SK_MEMINFO_DROPS + 1) * sizeof(uint32_t))
        return std::nullopt;
    return info[SK_MEMINFO_DROPS];
}

bool UdpSocket::forceReceiveBufferSize(int bytes) {
    return SetIntOption(m_fd, SOL_SOCKET, SO_RCVBUFFORCE, bytes);
}

bool UdpSocket::bind(const Endpoint& local) {
    return bindResult(local) == 0;
}

int UdpSocket::bindResult(const Endpoint& local) {
    const sockaddr_in sa = ToSockaddr(local);
    return ::bind(m_fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
}

long UdpSocket::sendTo(std::span<const uint8_t> data, const Endpoint& to) {
    const sockaddr_in sa = ToSockaddr(to);
    return ::sendto(m_fd, data.data(), data.size(), MSG_NOSIGNAL,
                    reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
}

std::optional<size_t> UdpSocket::receiveFrom(std::span<uint8_t> buffer, Endpoint* from) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    // MSG_TRUNC makes the kernel report the datagram's real size, so an oversize
    // datagram can be told apart from one that exactly fills the buffer.
    const ssize_t n = ::recvfrom(m_fd, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC,
                                 reinterpret_cast<sockaddr*>(&sa), &len);
    // Only a negative result is empty: a datagram without payload gives 0, which is a valid size.
    if (n < 0)
        return std::nullopt;
    if (from)
        *from = FromSockaddr(sa);
    // May exceed buffer.size(): a 1500-byte datagram read into 1024 bytes gives 1500, so callers
    // must compare before using it as a length.
    return static_cast<size_t>(n);
}

std::optional<Endpoint> UdpSocket::localEndpoint() const {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    // After a bind to port 0 this tells which port the kernel picked.
    if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return std::nullopt;
    return FromSockaddr(sa);
}

} // namespace velqor::net
