/*
 * Carries out the calls of Sockets.h with Winsock. OpenSocket and ParseIpv4 start the library on
 * first use; the other calls rely on a socket that already exists. Winsock keeps its errors per
 * thread and under its own numbers, so they are turned into errno values on the way out and back
 * again when an error is restored, both through one table. What POSIX does with a flag on a single
 * call often takes a second call here, and when making a new socket non-blocking fails, the socket
 * is closed and the first error kept.
 */
#include "Sockets.h"

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mswsock.h>
#include <windows.h>
// clang-format on

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace velqor::net {

namespace {

// Winsock works only between WSAStartup and WSACleanup: once per process, before
// the first socket.
void EnsureStarted() {
    // A local static is built once even when several threads arrive together; the others wait
    // until it is ready. Its destructor runs at process exit.
    static const struct Started {
        Started() {
            WSADATA data{};
            // A failed start is only remembered, so that WSACleanup is not called without its
            // match. The next socket call then reports the error.
            ok = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
        }
        ~Started() {
            if (ok)
                ::WSACleanup();
        }
        bool ok = false;
    } started;
}

// One row serves both directions, and the first match wins. A new row should therefore repeat
// neither number, or one direction would no longer lead back to where it began.
struct ErrorName {
    int wsa;
    int posix;
    const char* text; // where the system has no text for it (wine has few)
};
// Winsock's codes, the <cerrno> names they mean, and how glibc words them.
constexpr ErrorName ERROR_NAMES[] = {
    {WSAEINTR, EINTR, "Interrupted system call"},
    {WSAEBADF, EBADF, "Bad file descriptor"},
    {WSAEACCES, EACCES, "Permission denied"},
    {WSAEFAULT, EFAULT, "Bad address"},
    {WSAEINVAL, EINVAL, "Invalid argument"},
    {WSAEMFILE, EMFILE, "Too many open files"},
    {WSAEWOULDBLOCK, EWOULDBLOCK, "Resource temporarily unavailable"},
    {WSAEINPROGRESS, EINPROGRESS, "Operation now in progress"},
    {WSAEALREADY, EALREADY, "Operation already in progress"},
    {WSAENOTSOCK, ENOTSOCK, "Socket operation on non-socket"},
    {WSAEDESTADDRREQ, EDESTADDRREQ, "Destination address required"},
    {WSAEMSGSIZE, EMSGSIZE, "Message too long"},
    {WSAEPROTOTYPE, EPROTOTYPE, "Protocol wrong type for socket"},
    {WSAENOPROTOOPT, ENOPROTOOPT, "Protocol not available"},
    {WSAEPROTONOSUPPORT, EPROTONOSUPPORT, "Protocol not supported"},
    {WSAEOPNOTSUPP, EOPNOTSUPP, "Operation not supported"},
    {WSAEAFNOSUPPORT, EAFNOSUPPORT, "Address family not supported by protocol"},
    {WSAEADDRINUSE, EADDRINUSE, "Address already in use"},
    {WSAEADDRNOTAVAIL, EADDRNOTAVAIL, "Cannot assign requested address"},
    {WSAENETDOWN, ENETDOWN, "Network is down"},
    {WSAENETUNREACH, ENETUNREACH, "Network is unreachable"},
    {WSAENETRESET, ENETRESET, "Network dropped connection on reset"},
    {WSAECONNABORTED, ECONNABORTED, "Software caused connection abort"},
    {WSAECONNRESET, ECONNRESET, "Connection reset by peer"},
    {WSAENOBUFS, ENOBUFS, "No buffer space available"},
    {WSAEISCONN, EISCONN, "Transport endpoint is already connected"},
    {WSAENOTCONN, ENOTCONN, "Transport endpoint is not connected"},
    {WSAESHUTDOWN, EPIPE, "Broken pipe"},
    {WSAETIMEDOUT, ETIMEDOUT, "Connection timed out"},
    {WSAECONNREFUSED, ECONNREFUSED, "Connection refused"},
    {WSAEHOSTUNREACH, EHOSTUNREACH, "No route to host"},
    {WSAECANCELLED, ECANCELED, "Operation canceled"},
};

// Zero has no row and comes back as zero, which PendingSocketError needs to report that nothing is
// wrong. WSAECONNREFUSED, 10061, becomes ECONNREFUSED.
int PosixError(int wsa) {
    for (const ErrorName& name : ERROR_NAMES)
        if (name.wsa == wsa)
            return name.posix;
    return wsa; // 10000 and above: no errno has such a number
}

int WinsockError(int posix) {
    // EAGAIN and EWOULDBLOCK are different numbers in the Windows headers and the table holds only
    // the second, so without this line EAGAIN would find no match.
    if (posix == EAGAIN)
        return WSAEWOULDBLOCK;
    for (const ErrorName& name : ERROR_NAMES)
        if (name.posix == posix)
            return name.wsa;
    // A number from 10000 up is a Winsock code that PosixError passed through, and goes back
    // unchanged. Zero tells the caller that Winsock has no such error, as for ENOENT.
    return posix >= WSABASEERR ? posix : 0;
}

std::string Utf8(const wchar_t* text, int length) {
    // The first call only measures and the second writes, since a character may need several
    // bytes: "é" is one wchar_t but two bytes of UTF-8. As the length is given, no terminator is
    // counted. A failure or an empty text yields an empty string.
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

sockaddr_in ToSockaddr(const Endpoint& e) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    // Port 8080 is 0x1F90 and must go out as the bytes 1F 90, while a little-endian host stores 90
    // 1F.
    sa.sin_port = htons(e.port);
    sa.sin_addr.s_addr = htonl(e.address);
    return sa;
}

Endpoint FromSockaddr(const sockaddr_in& sa) {
    return Endpoint{ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)};
}

// A negative level marks an option that Winsock lacks. The real levels used here are positive, so
// the two cannot be confused.
struct Level {
    int level;
    int name;
};

} // namespace

SocketHandle OpenSocket(SocketType type) {
    EnsureStarted();
    const bool udp = type == SocketType::Udp;
    // Inheritance is refused at creation, so a child process started by another thread at that
    // moment does not receive the handle.
    const SOCKET s =
        ::WSASocketW(AF_INET, udp ? SOCK_DGRAM : SOCK_STREAM, udp ? IPPROTO_UDP : IPPROTO_TCP,
                     nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET)
        return NO_SOCKET;
    if (udp) {
        // Without this an ICMP port-unreachable for a datagram we sent fails the
        // next recvfrom with WSAECONNRESET, and a receiver would stop reading.
        BOOL report = FALSE;
        // WSAIoctl needs somewhere to put the byte count when the call is not overlapped, though
        // the count is not used.
        DWORD returned = 0;
        (void)::WSAIoctl(s, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned,
                         nullptr, nullptr);
    } else if (!SetNonBlocking(s)) {
        // Saved first because closesocket may replace the thread's last error, and the caller
        // should see why the mode could not be set.
        const int error = ::WSAGetLastError();
        ::closesocket(s);
        ::WSASetLastError(error);
        return NO_SOCKET;
    }
    return s;
}

void CloseSocket(SocketHandle socket) {
    if (socket != NO_SOCKET)
        ::closesocket(socket);
}

bool SetNonBlocking(SocketHandle socket) {
    // FIONBIO takes the mode itself, so there are no flags to read and keep as with fcntl.
    u_long on = 1;
    return ::ioctlsocket(socket, FIONBIO, &on) == 0;
}

int LastSocketError() {
    return PosixError(::WSAGetLastError());
}

void SetLastSocketError(int error) {
    // ENOPROTOOPT is stored as WSAENOPROTOOPT and read back by LastSocketError as ENOPROTOOPT. An
    // error without a Winsock match is stored as it is and also reads back the same.
    const int code = WinsockError(error);
    ::WSASetLastError(code != 0 ? code : error);
}

// Tries the system's text, then the table's, then a bare number. An errno value that Winsock does
// not know goes straight to strerror.
std::string SocketErrorText(int error) {
    const int code = WinsockError(error);
    if (code != 0) {
        wchar_t* text = nullptr;
        // With ALLOCATE_BUFFER the function stores a pointer to memory of its own, hence the cast
        // of the pointer's address and the LocalFree below. IGNORE_INSERTS leaves placeholders
        // such as %1 alone, as there are no arguments to fill them.
        const DWORD length = ::FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        if (length > 0 && text) {
            std::string out = Utf8(text, static_cast<int>(length));
            ::LocalFree(text);
            // The system's texts end in a full stop and a line break; ours do not.
            while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' ||
                                    out.back() == '.'))
                out.pop_back();
            // A text made up only of trimmed characters counts as none, and the table is tried
            // next.
            if (!out.empty())
                return out;
        }
        for (const ErrorName& name : ERROR_NAMES)
            if (name.wsa == code)
                return name.text;
        // The two are equal only when the caller passed a raw Winsock number. One without a row,
        // such as 10093, gives "socket error 10093", because strerror does not know it.
        if (code == error)
            return "socket error " + std::to_string(code);
    }
    return std::strerror(error);
}

namespace {

Level LevelOf(SocketOption option) {
    switch (option) {
    case SocketOption::Broadcast:
        return {SOL_SOCKET, SO_BROADCAST};
    case SocketOption::ReuseAddress:
        return {SOL_SOCKET, SO_REUSEADDR};
    case SocketOption::ReceiveBuffer:
        return {SOL_SOCKET, SO_RCVBUF};
    case SocketOption::ReceiveBufferForce:
        // Both callers test for the negative level and fail with ENOPROTOOPT before reaching
        // Winsock.
        return {-1, -1};
    case SocketOption::NoDelay:
        return {IPPROTO_TCP, TCP_NODELAY};
    }
    return {-1, -1};
}

} // namespace

bool SetSocketOption(SocketHandle socket, SocketOption option, int value) {
    const Level at = LevelOf(option);
    if (at.level < 0) {
        SetLastSocketError(ENOPROTOOPT);
        return false;
    }
    return ::setsockopt(socket, at.level, at.name, reinterpret_cast<const char*>(&value),
                        sizeof value) == 0;
}

std::optional<int> SocketOptionValue(SocketHandle socket, SocketOption option) {
    const Level at = LevelOf(option);
    if (at.level < 0) {
        SetLastSocketError(ENOPROTOOPT);
        return std::nullopt;
    }
    // Starts at zero so that the upper bytes are defined even if getsockopt writes fewer than
    // four.
    int value = 0;
    int length = sizeof value;
    if (::getsockopt(socket, at.level, at.name, reinterpret_cast<char*>(&value), &length) != 0)
        return std::nullopt;
    return value;
}

int BindSocket(SocketHandle socket, const Endpoint& local) {
    const sockaddr_in sa = ToSockaddr(local);
    return ::bind(socket, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0 ? 0 : -1;
}

bool ListenOn(SocketHandle socket, int backlog) {
    return ::listen(socket, backlog) == 0;
}

SocketHandle AcceptConnection(SocketHandle listener, Endpoint* peer) {
    sockaddr_in sa{};
    int length = sizeof sa;
    const SOCKET s = ::accept(listener, reinterpret_cast<sockaddr*>(&sa), &length);
    if (s == INVALID_SOCKET)
        return NO_SOCKET;
    // An accepted socket takes its listener's blocking mode on Windows: set it.
    if (!SetNonBlocking(s)) {
        // Kept across closesocket as in OpenSocket. The connection is given up, since callers rely
        // on accepted sockets never blocking.
        const int error = ::WSAGetLastError();
        ::closesocket(s);
        ::WSASetLastError(error);
        return NO_SOCKET;
    }
    ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    // Written only once the socket is fully set up, so a failed accept leaves the caller's
    // Endpoint untouched.
    if (peer)
        *peer = FromSockaddr(sa);
    return s;
}

int StartConnect(SocketHandle socket, const Endpoint& to) {
    const sockaddr_in sa = ToSockaddr(to);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0)
        return 0;
    const int error = ::WSAGetLastError();
    // Winsock says "would block" where POSIX says "in progress".
    return error == WSAEWOULDBLOCK ? EINPROGRESS : PosixError(error);
}

int PendingSocketError(SocketHandle socket) {
    int error = 0;
    int size = sizeof error;
    // This failure is about the query itself, such as a bad handle, and not about the connection.
    // Both kinds come back as errno values.
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0)
        return LastSocketError();
    return PosixError(error);
}

void ShutdownSocket(SocketHandle socket) {
    ::shutdown(socket, SD_BOTH);
}

long SendBytes(SocketHandle socket, std::span<const uint8_t> bytes) {
    // Winsock counts in int, so the span may hold at most 2147483647 bytes. No flag against
    // signals is needed, as Windows raises none here.
    const int n = ::send(socket, reinterpret_cast<const char*>(bytes.data()),
                         static_cast<int>(bytes.size()), 0);
    return n == SOCKET_ERROR ? -1 : n;
}

long ReceiveBytes(SocketHandle socket, std::span<uint8_t> buffer) {
    const int n =
        ::recv(socket, reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()), 0);
    return n == SOCKET_ERROR ? -1 : n;
}

long SendDatagram(SocketHandle socket, std::span<const uint8_t> data, const Endpoint& to) {
    const sockaddr_in sa = ToSockaddr(to);
    const int n =
        ::sendto(socket, reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()),
                 0, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    return n == SOCKET_ERROR ? -1 : n;
}

// Receives into a buffer that each thread keeps for itself, so threads do not overwrite one
// another and no call after the first allocates. An IPv4 UDP datagram carries at most 65507 bytes,
// which fits in its 65536.
std::optional<size_t> ReceiveDatagram(SocketHandle socket, std::span<uint8_t> buffer,
                                      Endpoint* from) {
    // Winsock cuts a datagram to the buffer without saying its size: read into
    // room for the largest, so the real size is known.
    static thread_local std::vector<uint8_t> whole(65536);
    // Without waiting, whatever the socket's mode (Winsock has no MSG_DONTWAIT).
    WSAPOLLFD ready{socket, POLLRDNORM, 0};
    // A timeout of zero makes this a mere question that returns at once.
    const int polled = ::WSAPoll(&ready, 1, 0);
    if (polled == SOCKET_ERROR)
        return std::nullopt;
    // An error or a hang-up goes on to recvfrom, which then reports the actual cause. If nothing
    // is ready, the error is set by hand, because WSAPoll sets none when it times out.
    if (polled == 0 || (ready.revents & (POLLRDNORM | POLLERR | POLLHUP)) == 0) {
        ::WSASetLastError(WSAEWOULDBLOCK);
        return std::nullopt;
    }
    sockaddr_in sa{};
    int len = sizeof sa;
    const int n =
        ::recvfrom(socket, reinterpret_cast<char*>(whole.data()), static_cast<int>(whole.size()), 0,
                   reinterpret_cast<sockaddr*>(&sa), &len);
    if (n == SOCKET_ERROR)
        return std::nullopt;
    const size_t size = static_cast<size_t>(n);
    // Of a 1500-byte datagram a 1024-byte buffer gets the first 1024, while the result still says
    // 1500.
    std::memcpy(buffer.data(), whole.data(), std::min(size, buffer.size()));
    if (from)
        *from = FromSockaddr(sa);
    return size;
}

std::optional<Endpoint> LocalEndpoint(SocketHandle socket) {
    sockaddr_in sa{};
    int len = sizeof sa;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return std::nullopt;
    return FromSockaddr(sa);
}

std::optional<uint32_t> ReceiveQueueDrops(SocketHandle) {
    return std::nullopt; // Windows keeps no such count for a socket
}

std::optional<uint32_t> ParseIpv4(const std::string& dotted) {
    // inet_pton belongs to Winsock too, and an address may be parsed before the first socket is
    // opened.
    EnsureStarted();
    in_addr address{};
    if (::inet_pton(AF_INET, dotted.c_str(), &address) != 1)
        return std::nullopt;
    return ntohl(address.s_addr);
}

int PollSockets(std::span<PollEntry> entries, int timeoutMs) {
    std::vector<WSAPOLLFD> set(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const short wanted = entries[i].wanted;
        set[i] = WSAPOLLFD{entries[i].socket,
                           static_cast<short>(((wanted & POLL_READABLE) ? POLLRDNORM : 0) |
                                              ((wanted & POLL_WRITABLE) ? POLLWRNORM : 0)),
                           0};
    }
    if (set.empty()) {
        // WSAPoll refuses an empty set: nothing to wait for but the time.
        ::Sleep(timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
        // Looks like an ordinary time-out to the caller. With a negative timeoutMs the sleep above
        // does not end, so this is not reached.
        return 0;
    }
    const int n = ::WSAPoll(set.data(), static_cast<ULONG>(set.size()), timeoutMs);
    for (size_t i = 0; i < entries.size(); ++i) {
        // The revents count only when something is ready; otherwise each entry's happened is reset
        // to 0, so an array can be passed again without clearing it.
        const short got = n > 0 ? set[i].revents : 0;
        entries[i].happened = static_cast<short>(
            ((got & POLLRDNORM) ? POLL_READABLE : 0) | ((got & POLLWRNORM) ? POLL_WRITABLE : 0) |
            ((got & (POLLERR | POLLHUP | POLLNVAL)) ? POLL_FAILED : 0));
    }
    return n == SOCKET_ERROR ? -1 : n;
}

} // namespace velqor::net
