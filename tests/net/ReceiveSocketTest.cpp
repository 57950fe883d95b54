/*
 * Opens a ReceiveSocket on real kernel sockets and checks the outcome from outside. Options, bound
 * address and queue size are read back through its descriptor, datagrams from a second socket are
 * received on it, and failures are compared with the steps the sink recorded. Success is judged by
 * isOpen, isBound and the sink together, since an open socket may still be unbound. Port 1901 has
 * to be free when a test begins; the bind-failure test then occupies it on purpose.
 */
#include "ReceiveSocket.h"
#include "NetTestSupport.h"

#include <cerrno>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace velqor::net::test {
namespace {

int IntOption(int fd, int name) {
    // A failed getsockopt leaves value at 0, so a bad descriptor reads like an option that is off.
    int value = 0;
    socklen_t len = sizeof value;
    ::getsockopt(fd, SOL_SOCKET, name, &value, &len);
    return value;
}

TEST(ReceiveSocket, OpensOnTheWildcardPortWithItsOptionsAndReportsNothing) {
    RecordingSink sink;
    ReceiveSocket endpoint;
    endpoint.open(sink);

    EXPECT_TRUE(sink.reports().empty());
    ASSERT_TRUE(endpoint.isBound());
    EXPECT_EQ(IntOption(endpoint.fd(), SO_BROADCAST), 1);
    EXPECT_EQ(IntOption(endpoint.fd(), SO_REUSEADDR), 1);
    sockaddr_in local{};
    socklen_t len = sizeof local;
    ASSERT_EQ(::getsockname(endpoint.fd(), reinterpret_cast<sockaddr*>(&local), &len), 0);
    EXPECT_EQ(ntohs(local.sin_port), 1901);
    EXPECT_EQ(local.sin_addr.s_addr, htonl(ANY_ADDRESS));

    // The kernel doubles the figure it was given; without the forced size it caps
    // the request at rmem_max.
    long rmemMax = 0;
    std::ifstream("/proc/sys/net/core/rmem_max") >> rmemMax;
    // With rmem_max at 212,992 and a larger default the floor is 425,984. It is only a lower
    // bound, since a forced size may exceed rmem_max.
    const long floor = 2 * std::min<long>(ReceiveQueue{}.bytes, rmemMax);
    EXPECT_GE(IntOption(endpoint.fd(), SO_RCVBUF), floor);
    EXPECT_EQ(endpoint.queueBytes(), IntOption(endpoint.fd(), SO_RCVBUF));
}

// What an ordinary desktop user gets: no forced size, the request capped.
TEST(ReceiveSocket, AnUnforcedQueueIsWhatTheKernelAllows) {
    RecordingSink sink;
    ReceiveSocket endpoint;
    endpoint.open(sink, 1901, ReceiveQueue{212'992, false});
    ASSERT_TRUE(endpoint.isBound());
    long rmemMax = 0;
    std::ifstream("/proc/sys/net/core/rmem_max") >> rmemMax;
    EXPECT_EQ(endpoint.queueBytes(), 2 * std::min<long>(212'992, rmemMax));
}

TEST(ReceiveSocket, BroadcastAndUnicastBothReachIt) {
    RecordingSink sink;
    ReceiveSocket endpoint;
    endpoint.open(sink);
    UdpSocket peer = OpenBound({LOOPBACK_ADDRESS, 0});
    ASSERT_TRUE(peer.isOpen());

    for (const Endpoint to :
         {Endpoint{LIMITED_BROADCAST, 1901}, Endpoint{LOOPBACK_ADDRESS, 1901}}) {
        // The seed is the address's low byte, 0xFF for the broadcast and 0x01 for loopback, so one
        // datagram cannot pass for the other.
        const auto bytes = Pattern(40, static_cast<uint8_t>(to.address));
        ASSERT_EQ(peer.sendTo(bytes, to), 40);
        pollfd p{endpoint.fd(), POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, static_cast<int>(WAIT.count())), 1);
        std::vector<uint8_t> got(100);
        const ssize_t n = ::recv(endpoint.fd(), got.data(), got.size(), 0);
        // An error from recv becomes an empty vector; -1 passed to resize would turn into a huge
        // size.
        got.resize(n < 0 ? 0 : n);
        EXPECT_EQ(got, bytes);
    }
}

TEST(ReceiveSocket, FailedBindIsReportedAsItsOwnStep) {
    // A socket without SO_REUSEADDR holds the port.
    UdpSocket holder;
    ASSERT_TRUE(holder.open());
    // Linux lets UDP sockets share a port only if both set SO_REUSEADDR, so the endpoint's own
    // option does not help it here.
    ASSERT_TRUE(holder.bind({ANY_ADDRESS, 1901}));

    RecordingSink sink;
    ReceiveSocket endpoint;
    endpoint.open(sink);

    EXPECT_TRUE(endpoint.isOpen());
    EXPECT_FALSE(endpoint.isBound());
    // The front end decides what to show for it; net/ only says what failed and why.
    ASSERT_EQ(sink.steps(), std::vector<NetStep>{NetStep::BindReceiveSocket});
    EXPECT_EQ(sink.reports()[0].error, EADDRINUSE);
}

TEST(ReceiveSocket, SocketThatCannotBeCreatedReportsThreeTimesInOrder) {
    RecordingSink sink;
    ReceiveSocket endpoint;
    WithoutFreeDescriptors(sink, [&] { endpoint.open(sink); });
    // open goes on after the failed socket call: both options are tried and reported, the bind is
    // not.
    EXPECT_EQ(sink.steps(),
              (std::vector<NetStep>{NetStep::OpenReceiveSocket, NetStep::ReceiveBroadcastOption,
                                    NetStep::ReceiveReuseOption}));
    EXPECT_EQ(sink.reports()[0].error, EMFILE);
    EXPECT_FALSE(endpoint.isOpen());
    EXPECT_FALSE(endpoint.isBound());
}

} // namespace
} // namespace velqor::net::test
