// Waiting on a set of sockets with epoll: which sockets it names, the wake-up
// from another thread, and a set replaced after a socket of it was closed.

#include "WakeableEpoll.h"
#include "NetTestSupport.h"

#include <gtest/gtest.h>
#include <thread>

namespace velqor::net::test {
namespace {

TEST(WakeableEpoll, NamesTheSocketsWithDataByTheirPlaceInTheSet) {
    WakeableEpoll epoll;
    ASSERT_TRUE(epoll.valid());
    UdpSocket a = OpenBound({LOOPBACK_ADDRESS, 0});
    UdpSocket b = OpenBound({LOOPBACK_ADDRESS, 0});
    UdpSocket c = OpenBound({LOOPBACK_ADDRESS, 0});
    UdpSocket peer = OpenBound({LOOPBACK_ADDRESS, 0});
    epoll.watch(std::vector<int>{a.fd(), b.fd(), c.fd()});
    std::vector<size_t> ready;

    EXPECT_FALSE(epoll.wait(0ms, ready).woken);
    EXPECT_TRUE(ready.empty());
    ASSERT_EQ(peer.sendTo(std::vector<uint8_t>{1}, *c.localEndpoint()), 1);
    ASSERT_EQ(peer.sendTo(std::vector<uint8_t>{2}, *a.localEndpoint()), 1);
    (void)epoll.wait(WAIT, ready);
    EXPECT_EQ(ready, (std::vector<size_t>{0, 2}));
    // Named until it is read: the level, not the edge.
    (void)epoll.wait(0ms, ready);
    EXPECT_EQ(ready, (std::vector<size_t>{0, 2}));
    ASSERT_TRUE(ReceiveOne(a));
    (void)epoll.wait(0ms, ready);
    EXPECT_EQ(ready, std::vector<size_t>{2});
}

TEST(WakeableEpoll, AWakeFromAnotherThreadEndsTheWaitOnce) {
    WakeableEpoll epoll;
    UdpSocket quiet = OpenBound({LOOPBACK_ADDRESS, 0});
    epoll.watch(std::vector<int>{quiet.fd()});
    std::vector<size_t> ready;
    std::thread waker([&] { epoll.wake(); });
    EXPECT_TRUE(epoll.wait(WAIT, ready).woken);
    waker.join();
    EXPECT_TRUE(ready.empty());
    EXPECT_FALSE(epoll.wait(0ms, ready).woken);
}

TEST(WakeableEpoll, ANewSetIsWaitedOnEvenWhereANumberWasReused) {
    WakeableEpoll epoll;
    UdpSocket peer = OpenBound({LOOPBACK_ADDRESS, 0});
    auto old = std::make_unique<UdpSocket>(OpenBound({LOOPBACK_ADDRESS, 0}));
    const int number = old->fd();
    UdpSocket kept = OpenBound({LOOPBACK_ADDRESS, 0});
    epoll.watch(std::vector<int>{number, kept.fd()});
    old.reset();
    UdpSocket reused = OpenBound({LOOPBACK_ADDRESS, 0});
    ASSERT_EQ(reused.fd(), number);
    epoll.watch(std::vector<int>{kept.fd(), reused.fd()});
    std::vector<size_t> ready;

    ASSERT_EQ(peer.sendTo(std::vector<uint8_t>{1}, *reused.localEndpoint()), 1);
    (void)epoll.wait(WAIT, ready);
    EXPECT_EQ(ready, std::vector<size_t>{1});
    // A socket left out is never named again.
    epoll.watch(std::vector<int>{kept.fd()});
    (void)epoll.wait(0ms, ready);
    EXPECT_TRUE(ready.empty());
}

} // namespace
} // namespace velqor::net::test
