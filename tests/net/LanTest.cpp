// Two adapters on two segments, built by scripts/netns-lan inside the test's
// namespace: module A on segment A, module B on segment B, module AB on both.
// Fake modules are plain sockets opened inside the modules' namespaces.

#include "ConfigTransport.h"
#include "NetTestSupport.h"

#include "ConfigFrame.h"
#include "TestBytes.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <sched.h>
#include <thread>

namespace velqor::net::test {
namespace {

// KEY=VALUE lines printed by the LAN builder.
std::map<std::string, std::string> Lan;

UdpSocket OpenInNamespace(const std::string& nsPath, Endpoint local) {
    UdpSocket s;
    // setns moves only the calling thread; the socket stays in the namespace it was
    // made in.
    std::thread([&] {
        const int ns = ::open(nsPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (ns >= 0 && ::setns(ns, CLONE_NEWNET) == 0)
            s = OpenBound(local);
        if (ns >= 0)
            ::close(ns);
    }).join();
    return s;
}

class LanTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string command =
            std::string(VELQOR_NETNS_LAN) + " up --owner " + std::to_string(::getpid());
        FILE* out = ::popen(command.c_str(), "r");
        ASSERT_NE(out, nullptr);
        char line[256];
        while (std::fgets(line, sizeof line, out)) {
            std::string text(line);
            if (!text.empty() && text.back() == '\n')
                text.pop_back();
            if (const auto eq = text.find('='); eq != std::string::npos)
                Lan[text.substr(0, eq)] = text.substr(eq + 1);
        }
        ASSERT_EQ(::pclose(out), 0);
    }

    static void TearDownTestSuite() {
        if (Lan.count("LAN_ID"))
            std::system((std::string(VELQOR_NETNS_LAN) + " down " + Lan["LAN_ID"]).c_str());
        Lan.clear();
    }

    void SetUp() override {
        ASSERT_TRUE(Lan.count("LAN_ID")) << "LAN was not built";
        for (const char* module : {"MODULE_A", "MODULE_B", "MODULE_AB"}) {
            modules[module] =
                OpenInNamespace(Lan[std::string(module) + "_NETNS"], {ANY_ADDRESS, 1901});
            ASSERT_TRUE(modules[module].isOpen()) << module;
        }
    }

    std::vector<HostAddress> twoAdapters() const {
        return OnInterfaces(ListHostAddresses(), {Lan.at("TOOL_IF_A"), Lan.at("TOOL_IF_B")});
    }

    std::map<std::string, UdpSocket> modules;
};

TEST_F(LanTest, AdaptersComeFirstInTheHostListAndLoopbackLast) {
    const auto list = ListHostAddresses();
    ASSERT_EQ(list.size(), 3u);
    const uint32_t slash24 = Ipv4("255.255.255.0");
    EXPECT_EQ(list[0], (HostAddress{Ipv4("10.201.1.1"), Lan["TOOL_IF_A"], false, slash24}));
    EXPECT_EQ(list[1], (HostAddress{Ipv4("10.201.2.1"), Lan["TOOL_IF_B"], false, slash24}));
    EXPECT_EQ(list[2].address, Ipv4("127.0.0.1"));
    EXPECT_EQ(list[2].netmask, Ipv4("255.0.0.0"));
}

TEST_F(LanTest, TwoAdaptersGiveTwoSlotsAndTheModuleOnBothSegmentsAnswersTwice) {
    RecordingSink sink;
    DatagramQueue queue;
    ConfigTransport transport(sink);
    ASSERT_TRUE(transport.start(queue.handler()));
    transport.refreshAdapterSlots(twoAdapters());
    ASSERT_TRUE(transport.adapterSlots().slots()[0].bound);
    ASSERT_TRUE(transport.adapterSlots().slots()[1].bound);
    EXPECT_FALSE(transport.adapterSlots().slots()[2].bound);

    const std::vector<uint8_t> request = velqor::test::Hex("AA 00 01 02 02");
    transport.broadcastFrame(request);

    // Each module sees the request once per segment it sits on, and answers the
    // sender directly, so the reply lands on that adapter's slot socket.
    const Endpoint slotA{Ipv4("10.201.1.1"), 1901};
    const Endpoint slotB{Ipv4("10.201.2.1"), 1901};
    const std::vector<std::pair<const char*, std::vector<Endpoint>>> heard{
        {"MODULE_A", {slotA}}, {"MODULE_B", {slotB}}, {"MODULE_AB", {slotA, slotB}}};
    for (const auto& [module, senders] : heard) {
        std::vector<Endpoint> got;
        for (size_t i = 0; i < senders.size(); ++i) {
            const auto d = ReceiveOne(modules[module]);
            ASSERT_TRUE(d) << module;
            EXPECT_EQ(d->bytes, request) << module;
            got.push_back(d->sender);
            const std::vector<uint8_t> reply{LEAD_REPLY, static_cast<uint8_t>(i), 0x02};
            ASSERT_EQ(modules[module].sendTo(reply, d->sender), static_cast<long>(reply.size()));
        }
        std::sort(got.begin(), got.end(),
                  [](const Endpoint& a, const Endpoint& b) { return a.address < b.address; });
        EXPECT_EQ(got, senders) << module;
    }

    // Four replies, plus the two requests coming back to the receiving endpoint.
    ASSERT_TRUE(queue.waitFor(6));
    std::vector<Endpoint> repliers;
    const std::string adapterA = transport.adapterSlots().slots()[0].interfaceName;
    const std::string adapterB = transport.adapterSlots().slots()[1].interfaceName;
    ASSERT_NE(adapterA, adapterB);
    for (const ReceivedDatagram& d : queue.items()) {
        if (d.bytes.at(0) != LEAD_REPLY)
            continue;
        repliers.push_back(d.sender);
        // The arrival interface tells which adapter heard the reply.
        const bool onSegmentA = (d.sender.address & 0xFFFFFF00) == Ipv4("10.201.1.0");
        EXPECT_EQ(InterfaceName(d.interfaceIndex), onSegmentA ? adapterA : adapterB);
    }
    std::sort(repliers.begin(), repliers.end(),
              [](const Endpoint& a, const Endpoint& b) { return a.address < b.address; });
    EXPECT_EQ(repliers, (std::vector<Endpoint>{{Ipv4("10.201.1.11"), 1901},
                                               {Ipv4("10.201.1.13"), 1901},
                                               {Ipv4("10.201.2.12"), 1901},
                                               {Ipv4("10.201.2.13"), 1901}}));
    EXPECT_TRUE(sink.reports().empty());
}

TEST_F(LanTest, BroadcastReplyFromASegmentReachesTheReceivingEndpoint) {
    RecordingSink sink;
    DatagramQueue queue;
    ConfigTransport transport(sink);
    ASSERT_TRUE(transport.start(queue.handler()));

    // A module that broadcasts from its own address on segment B.
    UdpSocket sender =
        OpenInNamespace(Lan["MODULE_B_NETNS"], {Ipv4(Lan["MODULE_B_ADDRS"].c_str()), 0});
    ASSERT_TRUE(sender.isOpen());
    const auto reply = Pattern(300, 0x55);
    ASSERT_EQ(sender.sendTo(reply, {LIMITED_BROADCAST, 1901}), 300);

    ASSERT_TRUE(queue.waitFor(1));
    EXPECT_EQ(queue.items()[0].bytes, reply);
    EXPECT_EQ(queue.items()[0].sender.address, Ipv4("10.201.2.12"));
}

} // namespace
} // namespace velqor::net::test
