/*
 * Checks how the host's addresses are listed, ordered and filtered by interface. LoopbackLast and
 * OnInterfaces are pure list operations and run on made-up addresses, while ListHostAddresses is
 * compared with interfaces really created by ip commands. Those tests need a network namespace of
 * their own: the last one expects nothing but lo, so interfaces left by another test would break
 * it.
 */
#include "HostAddresses.h"
#include "NetTestSupport.h"

#include <gtest/gtest.h>

namespace velqor::net::test {
namespace {

HostAddress Eth(const char* dotted, const char* ifname) {
    return Host(dotted, ifname);
}

TEST(HostAddresses, LoopbackGoesLastAndOtherwiseTheOrderIsKept) {
    const std::vector<HostAddress> in{Host("127.0.0.1"), Eth("192.168.1.5", "eth0"),
                                      Host("10.99.0.1"), Eth("10.0.0.2", "eth1"),
                                      Eth("192.168.1.6", "eth0")};
    const std::vector<HostAddress> out{Eth("192.168.1.5", "eth0"), Eth("10.0.0.2", "eth1"),
                                       Eth("192.168.1.6", "eth0"), Host("127.0.0.1"),
                                       Host("10.99.0.1")};
    EXPECT_EQ(LoopbackLast(in), out);
}

TEST(HostAddresses, OnInterfacesKeepsTheNamedOnesInOrder) {
    const std::vector<HostAddress> all{Eth("192.168.1.5", "eth0"), Eth("10.0.0.2", "eth1"),
                                       Eth("192.168.1.6", "eth0"), Host("127.0.0.1")};
    EXPECT_EQ(OnInterfaces(all, {"eth0"}),
              (std::vector<HostAddress>{Eth("192.168.1.5", "eth0"), Eth("192.168.1.6", "eth0")}));
    // The result follows the order of the addresses, not of the names given.
    EXPECT_EQ(OnInterfaces(all, {"lo", "eth1"}),
              (std::vector<HostAddress>{Eth("10.0.0.2", "eth1"), Host("127.0.0.1")}));
    // No names means no filter, whereas a name that matches nothing gives an empty list.
    EXPECT_EQ(OnInterfaces(all, {}), all);
    EXPECT_TRUE(OnInterfaces(all, {"wlan0"}).empty());
}

// Built in the test's namespace: two adapters that are up, one that is down, and
// an extra address on lo.
TEST(HostAddresses, ListsInterfacesThatAreUpWithLoopbackLast) {
    ASSERT_TRUE(Ip("link add vqt0 type veth peer name vqt1"));
    ASSERT_TRUE(Ip("link add vqt2 type veth peer name vqt3"));
    ASSERT_TRUE(Ip("addr add 10.98.0.1/24 dev vqt0"));
    ASSERT_TRUE(Ip("addr add 10.98.0.2/24 dev vqt0"));
    ASSERT_TRUE(Ip("addr add 10.98.1.1/24 dev vqt1"));
    // vqt2 has an address but is never set up, so it must be missing from the result.
    ASSERT_TRUE(Ip("addr add 10.98.2.1/24 dev vqt2"));
    ASSERT_TRUE(Ip("addr add 10.99.0.1/24 dev lo"));
    ASSERT_TRUE(Ip("link set vqt0 up"));
    ASSERT_TRUE(Ip("link set vqt1 up"));

    // The peer end is created first, so the kernel lists vqt1 before vqt0.
    // Each with its own mask: the window tells from it which modules are reachable.
    const uint32_t slash24 = Ipv4("255.255.255.0");
    const std::vector<HostAddress> expected{
        {Ipv4("10.98.1.1"), "vqt1", false, slash24},
        {Ipv4("10.98.0.1"), "vqt0", false, slash24},
        {Ipv4("10.98.0.2"), "vqt0", false, slash24},
        {Ipv4("127.0.0.1"), "lo", true, Ipv4("255.0.0.0")},
        {Ipv4("10.99.0.1"), "lo", true, slash24},
    };
    EXPECT_EQ(ListHostAddresses(), expected);
}

TEST(HostAddresses, OnlyLoopbackInAFreshNamespace) {
    EXPECT_EQ(ListHostAddresses(),
              (std::vector<HostAddress>{{Ipv4("127.0.0.1"), "lo", true, Ipv4("255.0.0.0")}}));
}

} // namespace
} // namespace velqor::net::test
