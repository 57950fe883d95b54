/*
 * Two independent tests check, from inside a Windows program, that its network ends at loopback.
 * The first walks the adapter list and tests every unicast address on it; a system with no
 * adapters passes at once. The second sends a limited broadcast from one UDP socket and expects
 * the same bytes on another in the same process. Only the second opens sockets, so it alone starts
 * Winsock first.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

// After the socket headers: they must come before windows.h.
#include <iphlpapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Ties WSAStartup to a scope. Declared first in a test, it is destroyed on every return, including
// the early ones the ASSERT macros make.
class Winsock {
public:
    Winsock() { m_ok = WSAStartup(MAKEWORD(2, 2), &m_data) == 0; }
    ~Winsock() {
        if (m_ok)
            WSACleanup();
    }
    // A copy would call WSACleanup a second time for a single WSAStartup.
    Winsock(const Winsock&) = delete;
    Winsock& operator=(const Winsock&) = delete;
    bool ok() const { return m_ok; }

private:
    WSADATA m_data{};
    bool m_ok = false;
};

// Used for failure messages; a family other than IPv4 or IPv6 leaves the zeroed buffer alone and
// gives an empty string.
std::string AddressText(const SOCKADDR* address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                  sizeof text);
    else if (address->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
                  sizeof text);
    return text;
}

bool IsLoopback(const SOCKADDR* address) {
    if (address->sa_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr) >> 24) == 127;
    if (address->sa_family == AF_INET6)
        return IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
    // An unknown family counts as not loopback, so it fails the test rather than slipping through.
    return false;
}

// Wine's adapters are the wine server's: a server outside the test's namespace
// would show this machine's real interfaces here, and broadcast on them.
TEST(WineIsolation, TheProgramSeesOnlyLoopbackAddresses) {
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    // Starts as an overflow so that the loop runs at least once. Each overflow writes the needed
    // size into size, which the next turn allocates.
    ULONG rc = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 4 && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        rc = GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST,
                                  nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()),
                                  &size);
    }
    ASSERT_TRUE(rc == NO_ERROR || rc == ERROR_NO_DATA) << "GetAdaptersAddresses: " << rc;
    if (rc == ERROR_NO_DATA)
        return; // no adapter at all: nothing reaches out either
    int loopbackAddresses = 0;
    for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter;
         adapter = adapter->Next) {
        for (auto* unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next) {
            const SOCKADDR* address = unicast->Address.lpSockaddr;
            EXPECT_TRUE(IsLoopback(address)) << AddressText(address);
            loopbackAddresses += IsLoopback(address) ? 1 : 0;
        }
    }
    // Without this count, adapters that carry no address would pass with nothing checked.
    EXPECT_GT(loopbackAddresses, 0);
}

// The namespace's route for the limited broadcast is there, so a broadcast on
// port 1901 is sent and comes back on loopback, not out of the machine.
TEST(WineIsolation, ABroadcastComesBackOnLoopback) {
    Winsock winsock;
    ASSERT_TRUE(winsock.ok());
    const SOCKET receiver = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    const SOCKET sender = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_NE(receiver, INVALID_SOCKET);
    ASSERT_NE(sender, INVALID_SOCKET);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(1901);
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    // Bound before the send, so the datagram has a socket to queue on.
    ASSERT_EQ(bind(receiver, reinterpret_cast<const sockaddr*>(&any), sizeof any), 0)
        << WSAGetLastError();
    // A missing datagram fails the test after this long, instead of hanging it.
    const DWORD timeoutMs = 5000;
    setsockopt(receiver, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs),
               sizeof timeoutMs);
    // Winsock refuses a send to the broadcast address without this option.
    const BOOL on = TRUE;
    ASSERT_EQ(
        setsockopt(sender, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on),
        0);
    sockaddr_in broadcast = any;
    broadcast.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    const char message[] = "wine-isolation";
    // sizeof counts the closing zero: 14 characters make 15 bytes, so the received text is
    // terminated too.
    ASSERT_EQ(sendto(sender, message, sizeof message, 0,
                     reinterpret_cast<const sockaddr*>(&broadcast), sizeof broadcast),
              static_cast<int>(sizeof message))
        << WSAGetLastError();
    char received[64] = {};
    sockaddr_in from{};
    int fromSize = sizeof from;
    const int n = recvfrom(receiver, received, sizeof received, 0,
                           reinterpret_cast<sockaddr*>(&from), &fromSize);
    ASSERT_EQ(n, static_cast<int>(sizeof message)) << WSAGetLastError();
    EXPECT_STREQ(received, message);
    closesocket(sender);
    closesocket(receiver);
}

} // namespace
