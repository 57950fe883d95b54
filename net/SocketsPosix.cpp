/*
 * Carries out the calls of Sockets.h with Linux system calls. An Endpoint passes through
 * ToSockaddr on its way into the kernel and FromSockaddr on its way out, and a SocketOption is
 * looked up in LevelOf by both the setter and the getter. The only state is errno: a failed system
 * call leaves its code there, so LastSocketError must be read before another call overwrites it.
 * StartConnect and PendingSocketError hand the code back as their result instead.
 */
#include "Sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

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

// The pair by which setsockopt and getsockopt find an option: the protocol layer and the option's
// number within it.
struct Level {
    int level;
    int name;
};

Level LevelOf(SocketOption option) {
    switch (option) {
    case SocketOption::Broadcast:
        return {SOL_SOCKET, SO_BROADCAST};
    case SocketOption::ReuseAddress:
        return {SOL_SOCKET, SO_REUSEADDR};
    case SocketOption::ReceiveBuffer:
        return {SOL_SOCKET, SO_RCVBUF};
    case SocketOption::ReceiveBufferForce:
        return {SOL_SOCKET, SO_RCVBUFFORCE};
    case SocketOption::NoDelay:
        return {IPPROTO_TCP, TCP_NODELAY};
    }
    // Reached only by a value outside the enum. SO_TYPE can be read but not set, so setting such
    // an option fails.
    return {SOL_SOCKET, SO_TYPE};
}

} // namespace

// The flags take effect with the creation itself, so a child started by another thread cannot
// inherit the descriptor in between. UDP sockets stay blocking; ReceiveDatagram avoids waiting by
// a flag on each call.
SocketHandle OpenSocket(SocketType type) {
    return type == SocketType::Udp
               ? ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP)
               : ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
}

void CloseSocket(SocketHandle socket) {
    if (socket != NO_SOCKET)
        ::close(socket);
}

bool SetNonBlocking(SocketHandle socket) {
    const int flags = ::fcntl(socket, F_GETFL);
    // O_NONBLOCK is added to the flags just read, as F_SETFL replaces them all.
    return flags >= 0 && ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

int LastSocketError() {
    return errno;
}

void SetLastSocketError(int error) {
    errno = error;
}

std::string SocketErrorText(int error) {
    return std::strerror(error);
}

bool SetSocketOption(SocketHandle socket, SocketOption option, int value) {
    const Level at = LevelOf(option);
    return ::setsockopt(socket, at.level, at.name, &value, sizeof value) == 0;
}

std::optional<int> SocketOptionValue(SocketHandle socket, SocketOption option) {
    const Level at = LevelOf(option);
    int value = 0;
    socklen_t length = sizeof value;
    if (::getsockopt(socket, at.level, at.name, &value, &length) != 0)
        return std::nullopt;
    // This may differ from the value set: Linux doubles a receive buffer for its bookkeeping, so
    // 65536, if the limit allows it, reads back as 131072.
    return value;
}

int BindSocket(SocketHandle socket, const Endpoint& local) {
    const sockaddr_in sa = ToSockaddr(local);
    return ::bind(socket, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
}

bool ListenOn(SocketHandle socket, int backlog) {
    return ::listen(socket, backlog) == 0;
}

SocketHandle AcceptConnection(SocketHandle listener, Endpoint* peer) {
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    // On Linux an accepted socket does not take over the listener's non-blocking mode, so both
    // flags are asked for here.
    const int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&sa), &length,
                             SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0 && peer)
        *peer = FromSockaddr(sa);
    return fd;
}

int StartConnect(SocketHandle socket, const Endpoint& to) {
    const sockaddr_in sa = ToSockaddr(to);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0)
        return 0;
    return errno;
}

// Reading SO_ERROR also clears it: a second call returns 0 unless a new error has come up.
int PendingSocketError(SocketHandle socket) {
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        return errno;
    return error;
}

void ShutdownSocket(SocketHandle socket) {
    ::shutdown(socket, SHUT_RDWR);
}

long SendBytes(SocketHandle socket, std::span<const uint8_t> bytes) {
    // Without MSG_NOSIGNAL a closed connection would raise SIGPIPE, which ends the process by
    // default. The result can be less than the size given, and the caller must send the rest.
    return ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

long ReceiveBytes(SocketHandle socket, std::span<uint8_t> buffer) {
    return ::recv(socket, buffer.data(), buffer.size(), 0);
}

long SendDatagram(SocketHandle socket, std::span<const uint8_t> data, const Endpoint& to) {
    const sockaddr_in sa = ToSockaddr(to);
    return ::sendto(socket, data.data(), data.size(), MSG_NOSIGNAL,
                    reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
}

std::optional<size_t> ReceiveDatagram(SocketHandle socket, std::span<uint8_t> buffer,
                                      Endpoint* from) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    // MSG_TRUNC makes the kernel report the datagram's real size, so an oversize
    // datagram can be told apart from one that exactly fills the buffer.
    const ssize_t n = ::recvfrom(socket, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC,
                                 reinterpret_cast<sockaddr*>(&sa), &len);
    if (n < 0)
        return std::nullopt;
    if (from)
        *from = FromSockaddr(sa);
    // A 1500-byte datagram read into 1024 bytes returns 1500 with only 1024 of them stored, so
    // compare the result with the buffer's size before using it. Zero is a valid empty datagram.
    return static_cast<size_t>(n);
}

std::optional<Endpoint> LocalEndpoint(SocketHandle socket) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return std::nullopt;
    return FromSockaddr(sa);
}

std::optional<uint32_t> ReceiveQueueDrops(SocketHandle socket) {
    uint32_t info[SK_MEMINFO_VARS] = {};
    socklen_t length = sizeof info;
    // The kernel tells through length how much it filled in. The drop counter is entry 8, so at
    // least 36 bytes must have come back for it to be real.
    if (::getsockopt(socket, SOL_SOCKET, SO_MEMINFO, info, &length) != 0 ||
        length < (SK_MEMINFO_DROPS + 1) * sizeof(uint32_t))
        return std::nullopt;
    return info[SK_MEMINFO_DROPS];
}

std::optional<uint32_t> ParseIpv4(const std::string& dotted) {
    in_addr address{};
    // inet_pton returns 0 for malformed text and -1 for an unknown family, so only 1 counts as
    // success.
    if (::inet_pton(AF_INET, dotted.c_str(), &address) != 1)
        return std::nullopt;
    return ntohl(address.s_addr);
}

int PollSockets(std::span<PollEntry> entries, int timeoutMs) {
    // Small sets (a connect and its stop) stay on the stack.
    pollfd small[4];
    // Stays empty, without an allocation, for up to four entries.
    std::vector<pollfd> large;
    pollfd* set = small;
    if (entries.size() > std::size(small)) {
        large.resize(entries.size());
        set = large.data();
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const short wanted = entries[i].wanted;
        set[i] = pollfd{entries[i].socket,
                        static_cast<short>(((wanted & POLL_READABLE) ? POLLIN : 0) |
                                           ((wanted & POLL_WRITABLE) ? POLLOUT : 0)),
                        0};
    }
    const int n = ::poll(set, entries.size(), timeoutMs);
    for (size_t i = 0; i < entries.size(); ++i) {
        // On a time-out or an error every entry is cleared, so no result of an earlier wait
        // survives in an array that is used again.
        const short got = n > 0 ? set[i].revents : 0;
        // Errors and hang-ups are reported even when not asked for: POLLIN with POLLHUP gives 1 |
        // 4 = 5.
        entries[i].happened = static_cast<short>(
            ((got & POLLIN) ? POLL_READABLE : 0) | ((got & POLLOUT) ? POLL_WRITABLE : 0) |
            ((got & (POLLERR | POLLHUP | POLLNVAL)) ? POLL_FAILED : 0));
    }
    return n;
}

} // namespace velqor::net
