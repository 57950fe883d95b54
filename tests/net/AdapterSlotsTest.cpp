// Adapter slots inside the test's namespace: the slot addresses live on lo, and a
// wildcard socket on port 1901 sees every broadcast the slots send.

#include "AdapterSlots.h"
#include "NetTestSupport.h"

#include "TestBytes.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace velqor::net::test {
namespace {

const std::vector<uint8_t> SEARCH = velqor::test::Hex("AA 00 01 02 02");
// Must differ from every frame a test broadcasts, since sent() stops at the first datagram with
// these bytes.
const std::vector<uint8_t> MARKER{'e', 'n', 'd'};

// Shared setup for the slot tests. Slots report failures to the sink, whose reports pile up until
// clear(), while the sniffer shows what really left. Tests compare both, so a silent failure and a
// stray datagram are each noticed.
class AdapterSlotsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 1; i <= 12; ++i)
            ASSERT_TRUE(Ip("addr add 10.99.0." + std::to_string(i) + "/24 dev lo"));
        m_sniffer = OpenBound({ANY_ADDRESS, 1901});
        ASSERT_TRUE(m_sniffer.isOpen());
    }

    // Everything the sniffer got before a marker sent after it: as loopback delivers
    // in order, this is exactly what the slots sent.
    std::vector<Datagram> sent() {
        // A socket of its own, so the marker arrives whatever state the slots are in, even when
        // none is open.
        UdpSocket marker;
        EXPECT_TRUE(marker.open());
        EXPECT_EQ(marker.sendTo(MARKER, {LOOPBACK_ADDRESS, 1901}), 3);
        std::vector<Datagram> out;
        // If ReceiveOne comes back empty before the marker is seen, the test is marked as failed
        // but the datagrams collected so far are still returned, so the caller's comparison shows
        // what was there.
        while (auto d = ReceiveOne(m_sniffer)) {
            if (d->bytes == MARKER)
                return out;
            out.push_back(std::move(*d));
        }
        ADD_FAILURE() << "marker never arrived";
        return out;
    }

    // Senders of the search requests that went out, in order.
    std::vector<Endpoint> searchSenders() {
        // Each call broadcasts and then drains the sniffer up to its own marker, so a test may
        // call this repeatedly without seeing datagrams of an earlier round.
        slots.broadcast(SEARCH, sink);
        std::vector<Endpoint> senders;
        for (const Datagram& d : sent()) {
            EXPECT_EQ(d.bytes, SEARCH);
            senders.push_back(d.sender);
        }
        return senders;
    }

    // One entry per slot, 0 for a closed one. Cookies tell whether a socket was reopened; a
    // descriptor number could not, because the system may hand out the same number again after a
    // close.
    std::vector<uint64_t> cookies() const {
        std::vector<uint64_t> out;
        for (const AdapterSlot& slot : slots.slots())
            out.push_back(slot.sock.isOpen() ? SocketCookie(slot.sock) : 0);
        return out;
    }

    static Endpoint At(const char* dotted) { return {Ipv4(dotted), 1901}; }

    UdpSocket m_sniffer;
    RecordingSink sink;
    AdapterSlots slots;
};

TEST_F(AdapterSlotsTest, RequestGoesOutOncePerBoundSlotInSlotOrder) {
    // Deliberately not in numeric order, so that sending by list position can be told from sending
    // by address.
    const std::vector<HostAddress> list{Host("10.99.0.3"), Host("10.99.0.1"), Host("10.99.0.2")};
    slots.refresh(list, sink);

    EXPECT_EQ(searchSenders(),
              (std::vector<Endpoint>{At("10.99.0.3"), At("10.99.0.1"), At("10.99.0.2")}));
    EXPECT_TRUE(sink.reports().empty());
    for (size_t i = 0; i < ADAPTER_SLOT_COUNT; ++i)
        EXPECT_EQ(slots.slots()[i].bound, i < 3) << "slot " << i;
}

TEST_F(AdapterSlotsTest, NothingIsSentBeforeTheFirstRefreshOrForAnEmptyList) {
    EXPECT_TRUE(searchSenders().empty());
    slots.refresh({}, sink);
    EXPECT_TRUE(searchSenders().empty());
    EXPECT_TRUE(sink.reports().empty());
}

TEST_F(AdapterSlotsTest, OnlyTheFirstTenAddressesGetSlots) {
    std::vector<HostAddress> list;
    std::vector<Endpoint> expected;
    // Counts down from 12, so with ten slots the addresses 12 to 3 are used and 2 and 1 are
    // dropped: position in the list decides, not the address. The surplus is no failure and is not
    // reported.
    for (int i = 12; i >= 1; --i) {
        const std::string a = "10.99.0." + std::to_string(i);
        list.push_back(Host(a.c_str()));
        if (expected.size() < ADAPTER_SLOT_COUNT)
            expected.push_back(At(a.c_str()));
    }
    slots.refresh(list, sink);
    EXPECT_EQ(searchSenders(), expected);
    EXPECT_TRUE(sink.reports().empty());
}

TEST_F(AdapterSlotsTest, SecondRefreshWithUnchangedAddressesReopensNothing) {
    const std::vector<HostAddress> list{Host("10.99.0.1"), Host("10.99.0.2")};
    slots.refresh(list, sink);
    const auto before = cookies();

    slots.refresh(list, sink);

    EXPECT_EQ(cookies(), before);
    // Without these two checks, slots that stayed closed would pass the comparison above as 0
    // equal to 0.
    EXPECT_NE(before[0], 0u);
    EXPECT_NE(before[1], 0u);
    EXPECT_TRUE(sink.reports().empty());
    EXPECT_EQ(searchSenders(), (std::vector<Endpoint>{At("10.99.0.1"), At("10.99.0.2")}));
}

TEST_F(AdapterSlotsTest, ChangedAddressRebindsThatSlotOnly) {
    slots.refresh(std::vector{Host("10.99.0.1"), Host("10.99.0.2")}, sink);
    const auto before = cookies();

    slots.refresh(std::vector{Host("10.99.0.1"), Host("10.99.0.3")}, sink);

    const auto after = cookies();
    // Slot 0 keeps its very socket, while slot 1 gets a new one for the new address.
    EXPECT_EQ(after[0], before[0]);
    EXPECT_NE(after[1], before[1]);
    EXPECT_EQ(slots.slots()[1].localAddr, At("10.99.0.3"));
    EXPECT_TRUE(sink.reports().empty());
    EXPECT_EQ(searchSenders(), (std::vector<Endpoint>{At("10.99.0.1"), At("10.99.0.3")}));
}

// One adapter chosen after a search through all of them: only its slot sends,
// and only its socket is left for the receiver.
TEST_F(AdapterSlotsTest, ShorterListClosesTheHigherSlots) {
    const std::vector<HostAddress> all{Host("10.99.0.1"), Host("10.99.0.2"), Host("10.99.0.3")};
    slots.refresh(all, sink);
    const auto before = cookies();
    const std::vector<HostAddress> one{Host("10.99.0.1")};
    // Asked before the refresh, this names the sockets that will survive it. Slots 1 and 2 are
    // still open here but are already left out.
    EXPECT_EQ(slots.socketsKeptBy(one), std::vector<int>{slots.slots()[0].sock.fd()});

    slots.refresh(one, sink);

    const auto after = cookies();
    EXPECT_EQ(after[0], before[0]);
    for (size_t i = 1; i < ADAPTER_SLOT_COUNT; ++i) {
        EXPECT_EQ(after[i], 0u) << "slot " << i;
        // A slot dropped from the list forgets its address, unlike one whose bind failed, which
        // keeps it.
        EXPECT_EQ(slots.slots()[i].localAddr, Endpoint{}) << "slot " << i;
    }
    EXPECT_EQ(slots.boundSockets(), std::vector<int>{slots.slots()[0].sock.fd()});
    EXPECT_TRUE(sink.reports().empty());
    EXPECT_EQ(searchSenders(), std::vector<Endpoint>{At("10.99.0.1")});

    // And all of them again.
    slots.refresh(all, sink);
    EXPECT_EQ(searchSenders(),
              (std::vector<Endpoint>{At("10.99.0.1"), At("10.99.0.2"), At("10.99.0.3")}));
}

TEST_F(AdapterSlotsTest, FailedBindReportsKeepsTheAddressAndIsRetriedNextRefresh) {
    const std::vector<HostAddress> list{Host("10.99.0.1"), Host("10.99.7.1")};
    slots.refresh(list, sink);

    // The address is not on lo yet, so the bind fails with EADDRNOTAVAIL, and the report names the
    // address and the interface.
    const NetFailure bindFailed{NetStep::BindSlot, EADDRNOTAVAIL, -1, Ipv4("10.99.7.1"), "lo"};
    EXPECT_EQ(sink.reports(), std::vector<NetFailure>{bindFailed});
    EXPECT_FALSE(slots.slots()[1].bound);
    // After a failed bind the socket stays open and only the bound flag is false, so an open
    // socket alone does not mean that the slot can send.
    EXPECT_TRUE(slots.slots()[1].sock.isOpen());
    EXPECT_EQ(slots.slots()[1].localAddr, At("10.99.7.1"));
    EXPECT_EQ(searchSenders(), std::vector<Endpoint>{At("10.99.0.1")});

    // The adapter gets its address; the same list now binds the slot.
    sink.clear();
    // Taken before the retry to show that refreshing the same list binds the failed slot and
    // leaves the working one alone.
    const auto slot0 = cookies()[0];
    ASSERT_TRUE(Ip("addr add 10.99.7.1/24 dev lo"));
    slots.refresh(list, sink);

    EXPECT_TRUE(sink.reports().empty());
    EXPECT_TRUE(slots.slots()[1].bound);
    EXPECT_EQ(cookies()[0], slot0);
    EXPECT_EQ(searchSenders(), (std::vector<Endpoint>{At("10.99.0.1"), At("10.99.7.1")}));
}

TEST_F(AdapterSlotsTest, FailedSendReportsAndTheNextSlotStillSends) {
    slots.refresh(std::vector{Host("10.99.0.2"), Host("10.99.0.1")}, sink);
    // Every send through slot 0 now fails (EPIPE).
    ::shutdown(slots.slots()[0].sock.fd(), SHUT_WR);

    EXPECT_EQ(searchSenders(), std::vector<Endpoint>{At("10.99.0.1")});
    const NetFailure sendFailed{NetStep::Send, EPIPE, -1, Ipv4("10.99.0.2"), "lo"};
    EXPECT_EQ(sink.reports(), std::vector<NetFailure>{sendFailed});
}

TEST_F(AdapterSlotsTest, EmptyFrameCountsAsNotSentOnEverySlot) {
    slots.refresh(std::vector{Host("10.99.0.1"), Host("10.99.0.2")}, sink);
    slots.broadcast({}, sink);
    // Nothing sent, and no system error to name.
    EXPECT_EQ(sink.reports(),
              (std::vector<NetFailure>{NetFailure{NetStep::Send, 0, 0, Ipv4("10.99.0.1"), "lo"},
                                       NetFailure{NetStep::Send, 0, 0, Ipv4("10.99.0.2"), "lo"}}));
}

TEST_F(AdapterSlotsTest, SocketThatCannotBeCreatedLeavesTheSlotEmpty) {
    // The refresh runs while no descriptor is to be had, so creating the socket fails before there
    // is anything to bind.
    WithoutFreeDescriptors(sink, [&] { slots.refresh(std::vector{Host("10.99.0.1")}, sink); });
    EXPECT_EQ(sink.steps(), std::vector<NetStep>{NetStep::OpenSlotSocket});
    EXPECT_FALSE(slots.slots()[0].sock.isOpen());
    // The address is not kept in this case, in contrast to a failed bind.
    EXPECT_EQ(slots.slots()[0].localAddr, Endpoint{});

    // Nothing was left behind: the next refresh opens it.
    sink.clear();
    slots.refresh(std::vector{Host("10.99.0.1")}, sink);
    EXPECT_TRUE(sink.reports().empty());
    EXPECT_EQ(searchSenders(), std::vector<Endpoint>{At("10.99.0.1")});
}

TEST_F(AdapterSlotsTest, CloseAllEmptiesEverySlot) {
    // The second address cannot be bound, so closeAll has to close an open but unbound socket as
    // well as a bound one.
    slots.refresh(std::vector{Host("10.99.0.1"), Host("10.99.7.1")}, sink);
    slots.closeAll();
    for (const AdapterSlot& slot : slots.slots()) {
        EXPECT_FALSE(slot.sock.isOpen());
        EXPECT_FALSE(slot.bound);
    }
    EXPECT_TRUE(searchSenders().empty());
}

} // namespace
} // namespace velqor::net::test
