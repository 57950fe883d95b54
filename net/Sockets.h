#pragma once
// The platform seam under every socket of the system: POSIX in SocketsPosix.cpp,
// Winsock in SocketsWindows.cpp; CMake builds one. Nothing above net/ includes a
// platform header: it uses these calls, or the classes built on them.
//
// Errors are errno-style on every platform (Winsock's codes are given the
// <cerrno> name they match: WSAECONNREFUSED is ECONNREFUSED), so a failure reads
// the same in every front end and in every file that records it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace velqor::net {

#ifdef _WIN32
using SocketHandle = uintptr_t; // SOCKET
#else
using SocketHandle = int; // a descriptor
#endif
inline constexpr SocketHandle NO_SOCKET = static_cast<SocketHandle>(-1);

// An IPv4 address and port, both in host byte order.
struct Endpoint {
    uint32_t address = 0;
    uint16_t port = 0;

    bool operator==(const Endpoint&) const = default;
};

inline constexpr uint32_t ANY_ADDRESS = 0x00000000;
inline constexpr uint32_t LIMITED_BROADCAST = 0xFFFFFFFF;
inline constexpr uint32_t LOOPBACK_ADDRESS = 0x7F000001;

enum class SocketType { Udp, Tcp };

// An IPv4 socket that child processes do not inherit; TCP ones are non-blocking.
// On Windows a UDP socket also ignores ICMP port-unreachable (SIO_UDP_CONNRESET
// off): otherwise one reply sent to a closed port fails the socket's next receive.
// NO_SOCKET with the error set on failure.
[[nodiscard]] SocketHandle OpenSocket(SocketType type);
void CloseSocket(SocketHandle socket);
[[nodiscard]] bool SetNonBlocking(SocketHandle socket);

// The error of the last socket call that failed on this thread.
[[nodiscard]] int LastSocketError();
// Puts an error back, as one that a call after the failing one may have changed.
void SetLastSocketError(int error);
// The error's text in the platform's words.
[[nodiscard]] std::string SocketErrorText(int error);

enum class SocketOption {
    Broadcast,
    ReuseAddress,
    ReceiveBuffer,
    // Linux's SO_RCVBUFFORCE (passes net.core.rmem_max with CAP_NET_ADMIN);
    // fails with ENOPROTOOPT where the platform has none.
    ReceiveBufferForce,
    NoDelay, // TCP_NODELAY
};
[[nodiscard]] bool SetSocketOption(SocketHandle socket, SocketOption option, int value);
[[nodiscard]] std::optional<int> SocketOptionValue(SocketHandle socket, SocketOption option);

// 0, or -1 with the error set.
[[nodiscard]] int BindSocket(SocketHandle socket, const Endpoint& local);
[[nodiscard]] bool ListenOn(SocketHandle socket, int backlog);
// A waiting connection, non-blocking and not inherited; NO_SOCKET with the error
// set (EWOULDBLOCK or EAGAIN when none waits).
[[nodiscard]] SocketHandle AcceptConnection(SocketHandle listener, Endpoint* peer);
// Starts a connect of a non-blocking socket: 0 when connected at once, EINPROGRESS
// while it goes on (the socket turns writable when it ends), or the error.
[[nodiscard]] int StartConnect(SocketHandle socket, const Endpoint& to);
// The socket's pending error (SO_ERROR): how a connect under way ended; 0 if none.
[[nodiscard]] int PendingSocketError(SocketHandle socket);
// Stops both directions of a connection; a thread blocked on it returns.
void ShutdownSocket(SocketHandle socket);

// Bytes sent or received (0: the peer closed), -1 with the error set. A send to
// a closed connection fails with EPIPE and never raises a signal.
[[nodiscard]] long SendBytes(SocketHandle socket, std::span<const uint8_t> bytes);
[[nodiscard]] long ReceiveBytes(SocketHandle socket, std::span<uint8_t> buffer);

[[nodiscard]] long SendDatagram(SocketHandle socket, std::span<const uint8_t> data,
                                const Endpoint& to);
// One datagram without blocking, with its real length even when it was larger
// than the buffer (which then holds its start); empty when none waits or on error.
[[nodiscard]] std::optional<size_t> ReceiveDatagram(SocketHandle socket, std::span<uint8_t> buffer,
                                                    Endpoint* from);
[[nodiscard]] std::optional<Endpoint> LocalEndpoint(SocketHandle socket);

// Datagrams dropped for this socket's full receive queue, where the platform
// counts them (Linux); empty where it does not (Windows).
[[nodiscard]] std::optional<uint32_t> ReceiveQueueDrops(SocketHandle socket);
#ifdef _WIN32
inline constexpr bool RECEIVE_DROPS_COUNTED = false;
#else
inline constexpr bool RECEIVE_DROPS_COUNTED = true;
#endif

// A dotted IPv4 address ("192.168.1.10"), strictly as inet_pton reads it.
[[nodiscard]] std::optional<uint32_t> ParseIpv4(const std::string& dotted);

// Waiting for sockets, and on Linux any descriptor.
enum PollEvent : short {
    POLL_READABLE = 1,
    POLL_WRITABLE = 2,
    POLL_FAILED = 4, // an error or a hang-up: a read or a send will tell which
};
struct PollEntry {
    SocketHandle socket = NO_SOCKET;
    short wanted = POLL_READABLE;
    short happened = 0; // set by PollSockets
};
// Waits until an entry is ready or timeoutMs pass (negative: no limit). The
// number of ready entries, 0 on time-out, -1 with the error set (EINTR).
[[nodiscard]] int PollSockets(std::span<PollEntry> entries, int timeoutMs);

} // namespace velqor::net
