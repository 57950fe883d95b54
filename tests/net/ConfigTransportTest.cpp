// The whole transport as the window and the command line use it: replies from fake
// modules (plain sockets) reach the hand-over through the receiving endpoint and
// through the bound slots.

#include "ConfigTransport.h"
#include "NetTestSupport.h"

#include "TestBytes.h"

#include <atomic>
#include <gtest/gtest.h>
#include <net/if.h>
#include <utility>

namespace velqor::net::test {
namespace {

const Endpoint SLOT{Ipv4("10.99.0.1"), 1901};
const Endpoint MODULE{Ipv4("10.99.0.50"), 1901};
const Endpoint BROADCAST{LIMITED_BROADCAST, 1901};

class ConfigTransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Ip("addr add 10.99.0.1/24 dev lo"));
        ASSERT_TRUE(Ip("addr add 10.99.0.50/24 dev lo"));
        m_module = OpenBound(MODULE);
        ASSERT_TRUE(m_module.isOpen());
    }

    void startWithQueue() {
        ASSERT_TRUE(transport.start(queue.handler()));
        transport.refreshAdapterSlots(std::vector{Host("10.99.0.1")});
        ASSERT_TRUE(sink.reports().empty());
    }

    void moduleSends(const std::vector<uint8_t>& bytes, Endpoint to) {
        ASSERT_EQ(m_module.sendTo(bytes, to), static_cast<long>(bytes.size()));
    }

    UdpSocket m_module;
    RecordingSink sink;
    DatagramQueue queue;
    ConfigTransport transport{sink};
};

TEST_F(ConfigTransportTest, BroadcastAndUnicastRepliesArriveIntactAndInOrder) {
    // The first datagram holds the receiver in the hand-over until the rest are
    // queued, so replies wait on both sockets at once.
    std::mutex gateMutex;
    std::condition_variable gateOpened;
    bool open = false;
    // The handler uses the gate above: the receiver must be joined before the
    // gate goes out of scope, however the test ends.
    struct JoinFirst {
        ConfigTransport& transport;
        ~JoinFirst() { transport.shutdown(); }
    } joinFirst{transport};
    ASSERT_TRUE(transport.start([&](std::vector<ReceivedDatagram>&& batch) {
        std::unique_lock lock(gateMutex);
        gateOpened.wait(lock, [&] { return open; });
        for (ReceivedDatagram& d : batch)
            queue.push(std::move(d));
        return true;
    }));
    transport.refreshAdapterSlots(std::vector{Host("10.99.0.1")});

    std::vector<std::vector<uint8_t>> sent;
    for (int i = 0; i < 40; ++i) {
        sent.push_back(Pattern(5 + i * 25, static_cast<uint8_t>(i)));
        moduleSends(sent.back(), i % 2 ? SLOT : BROADCAST);
    }
    {
        std::lock_guard lock(gateMutex);
        open = true;
    }
    gateOpened.notify_all();

    ASSERT_TRUE(queue.waitFor(sent.size()));
    const auto got = queue.items();
    ASSERT_EQ(got.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(got[i].bytes, sent[i]) << "datagram " << i;
        EXPECT_EQ(got[i].sender, MODULE) << "datagram " << i;
    }
    EXPECT_TRUE(sink.reports().empty());
}

// A 1024-byte datagram is handed over whole; an empty one not at all; a larger
// one only marked as oversize (its real size and first 1024 bytes), so that it
// can be shown as dropped.
TEST_F(ConfigTransportTest, DatagramsUpTo1024BytesAreHandedOverAndLargerOnesMarked) {
    startWithQueue();
    for (const Endpoint to : {BROADCAST, SLOT}) {
        SCOPED_TRACE(to.address == SLOT.address ? "through the slot" : "through the endpoint");
        const size_t before = queue.items().size();
        const std::vector<std::pair<size_t, bool>> cases{{1025, true}, {1024, true}, {0, false},
                                                         {1, true},    {4000, true}, {1023, true}};
        std::vector<std::vector<uint8_t>> expected;
        std::vector<size_t> expectedOversize;
        for (const auto& [size, delivered] : cases) {
            const auto bytes = Pattern(size, static_cast<uint8_t>(size));
            moduleSends(bytes, to);
            if (!delivered)
                continue;
            expected.emplace_back(bytes.begin(), bytes.begin() + std::min<size_t>(size, 1024));
            expectedOversize.push_back(size > 1024 ? size : 0);
        }
        const std::vector<uint8_t> marker{'e', 'n', 'd'};
        moduleSends(marker, to);
        expected.push_back(marker);
        expectedOversize.push_back(0);

        ASSERT_TRUE(queue.waitFor(before + expected.size()));
        const auto all = queue.items();
        ASSERT_EQ(all.size(), before + expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(all[before + i].bytes, expected[i]) << "datagram " << i;
            EXPECT_EQ(all[before + i].oversizeLength, expectedOversize[i]) << "datagram " << i;
        }
    }
}

TEST_F(ConfigTransportTest, OwnRequestsGoOutThroughTheSlotsAndComeBackLikeAnyDatagram) {
    startWithQueue();
    UdpSocket listener = OpenBound({ANY_ADDRESS, 1901}); // a module hears broadcasts here
    const std::vector<uint8_t> search = velqor::test::Hex("AA 00 01 02 02");
    transport.broadcastFrame(search);

    const auto atModule = ReceiveOne(listener);
    ASSERT_TRUE(atModule);
    EXPECT_EQ(atModule->bytes, search);
    EXPECT_EQ(atModule->sender, SLOT);
    ASSERT_TRUE(queue.waitFor(1));
    EXPECT_EQ(queue.items()[0].bytes, search);
    EXPECT_EQ(queue.items()[0].sender, SLOT);
}

TEST_F(ConfigTransportTest, NothingIsSentBeforeTheFirstRefresh) {
    ASSERT_TRUE(transport.start(queue.handler()));
    UdpSocket listener = OpenBound({ANY_ADDRESS, 1901});
    transport.broadcastFrame(std::vector<uint8_t>{1, 2, 3});
    transport.refreshAdapterSlots(std::vector{Host("10.99.0.1")});
    transport.broadcastFrame(std::vector<uint8_t>{4, 5, 6});

    const auto first = ReceiveOne(listener);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->bytes, (std::vector<uint8_t>{4, 5, 6}));
    EXPECT_TRUE(sink.reports().empty());
}

// Refreshing to another address while a module keeps sending to the old one: the
// old socket leaves the receiver before it is closed, the new one is read after.
TEST_F(ConfigTransportTest, RefreshMovesReadingToTheNewSlotSocket) {
    startWithQueue();
    ASSERT_TRUE(Ip("addr add 10.99.0.2/24 dev lo"));
    const Endpoint newSlot{Ipv4("10.99.0.2"), 1901};
    for (int round = 0; round < 20; ++round) {
        const Endpoint slot = round % 2 ? SLOT : newSlot;
        transport.refreshAdapterSlots(std::vector{Host(round % 2 ? "10.99.0.1" : "10.99.0.2")});
        const auto bytes = Pattern(16, static_cast<uint8_t>(round));
        moduleSends(bytes, slot);
        ASSERT_TRUE(queue.waitFor(round + 1u)) << "round " << round;
        EXPECT_EQ(queue.items().back().bytes, bytes);
    }
    EXPECT_TRUE(sink.reports().empty());
}

// Choosing one adapter after searching through all: the other slot is closed and
// sends no more.
TEST_F(ConfigTransportTest, ShorterListClosesTheDroppedSlot) {
    startWithQueue();
    ASSERT_TRUE(Ip("addr add 10.99.0.2/24 dev lo"));
    const Endpoint dropped{Ipv4("10.99.0.2"), 1901};
    transport.refreshAdapterSlots(std::vector{Host("10.99.0.1"), Host("10.99.0.2")});
    ASSERT_TRUE(transport.adapterSlots().slots()[1].bound);
    transport.refreshAdapterSlots(std::vector{Host("10.99.0.1")});

    EXPECT_FALSE(transport.adapterSlots().slots()[1].sock.isOpen());
    EXPECT_EQ(transport.boundInterfaceNames(), std::vector<std::string>{"lo"});

    // Replies to the dropped address still reach the receiving endpoint.
    moduleSends({1}, dropped);
    ASSERT_TRUE(queue.waitFor(1));
    EXPECT_EQ(queue.items()[0].bytes, std::vector<uint8_t>{1});

    UdpSocket listener = OpenBound({ANY_ADDRESS, 1901});
    transport.broadcastFrame(std::vector<uint8_t>{7});
    transport.broadcastFrame(std::vector<uint8_t>{8});
    const auto first = ReceiveOne(listener);
    const auto second = ReceiveOne(listener);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->sender, SLOT);
    EXPECT_EQ(second->bytes, std::vector<uint8_t>{8});
    EXPECT_TRUE(sink.reports().empty());
}

TEST_F(ConfigTransportTest, ShutdownJoinsTheReceiverAndIsIdempotent) {
    std::atomic<bool> stopped{false};
    std::atomic<int> lateCalls{0};
    ASSERT_TRUE(transport.start([&](std::vector<ReceivedDatagram>&& batch) {
        if (stopped)
            ++lateCalls;
        for (ReceivedDatagram& d : batch)
            queue.push(std::move(d));
        return true;
    }));
    transport.refreshAdapterSlots(std::vector{Host("10.99.0.1")});
    moduleSends({1}, SLOT);
    ASSERT_TRUE(queue.waitFor(1));

    transport.shutdown();
    stopped = true;
    transport.shutdown();

    EXPECT_FALSE(transport.receiveSocket().isOpen());
    for (const AdapterSlot& slot : transport.adapterSlots().slots())
        EXPECT_FALSE(slot.sock.isOpen());
    // Nothing listens any more, and nothing is sent.
    transport.broadcastFrame(std::vector<uint8_t>{9});
    EXPECT_EQ(m_module.sendTo(std::vector<uint8_t>{2}, SLOT), 1);
    EXPECT_EQ(lateCalls, 0);
    EXPECT_FALSE(transport.start([](std::vector<ReceivedDatagram>&&) { return true; }));
    EXPECT_TRUE(sink.reports().empty());
}

TEST(ReceiverThread, SocketLeftOutOfTheSetIsNeverReadAgain) {
    DatagramQueue queue;
    UdpSocket watched = OpenBound({LOOPBACK_ADDRESS, 0});
    UdpSocket dropped = OpenBound({LOOPBACK_ADDRESS, 0});
    UdpSocket peer = OpenBound({LOOPBACK_ADDRESS, 0});
    ReceiverThread receiver;
    receiver.watch({watched.fd(), dropped.fd()});
    ASSERT_TRUE(receiver.start(queue.handler()));

    receiver.watch({watched.fd()});
    // Once watch has returned the thread has let go of the socket: what arrives on it
    // stays queued there.
    ASSERT_EQ(peer.sendTo(std::vector<uint8_t>{7}, *dropped.localEndpoint()), 1);
    ASSERT_EQ(peer.sendTo(std::vector<uint8_t>{8}, *watched.localEndpoint()), 1);
    ASSERT_TRUE(queue.waitFor(1));
    const auto left = ReceiveOne(dropped);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->bytes, std::vector<uint8_t>{7});
    EXPECT_EQ(queue.items().size(), 1u);
    EXPECT_EQ(queue.items()[0].bytes, std::vector<uint8_t>{8});

    receiver.stop();
    receiver.stop();
    EXPECT_FALSE(receiver.running());
}

// What the kernel dropped for a full queue travels with the next datagram, and
// so does the interface it came in on: reads of quiet datagrams before it (which
// need less room for their details) leave room for both. The receiver stops
// reading while the taker has no room.
TEST(ReceiverThread, KernelDropsAreCountedAfterQuietReads) {
    UdpSocket watched = OpenBound({LOOPBACK_ADDRESS, 0});
    ASSERT_TRUE(watched.setReceiveBufferSize(1)); // the kernel's least: a few datagrams
    UdpSocket peer = OpenBound({LOOPBACK_ADDRESS, 0});
    const Endpoint to = *watched.localEndpoint();

    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::vector<uint8_t>> got;
    std::vector<int> interfaces;
    bool refuseNext = false;
    ReceiverThread receiver;
    receiver.watch({watched.fd()});
    ASSERT_TRUE(receiver.start([&](std::vector<ReceivedDatagram>&& batch) {
        std::lock_guard lock(mutex);
        for (const ReceivedDatagram& d : batch) {
            got.push_back(d.bytes);
            interfaces.push_back(d.interfaceIndex);
        }
        arrived.notify_all();
        return !std::exchange(refuseNext, false);
    }));
    // Returns once the thread has taken the socket, and asked for its details.
    receiver.watch({watched.fd()});
    const auto sendAndWait = [&](uint8_t tag) {
        ASSERT_EQ(peer.sendTo(std::vector<uint8_t>{tag}, to), 1);
        std::unique_lock lock(mutex);
        ASSERT_TRUE(arrived.wait_for(
            lock, WAIT, [&] { return !got.empty() && got.back() == std::vector<uint8_t>{tag}; }));
    };

    for (uint8_t quiet = 1; quiet <= 3; ++quiet)
        sendAndWait(quiet);
    EXPECT_EQ(receiver.kernelDrops(), 0u);
    {
        std::lock_guard lock(mutex);
        refuseNext = true;
    }
    sendAndWait(4); // its batch finds no room: nothing is read until resume()
    constexpr size_t FLOOD = 200;
    for (size_t i = 0; i < FLOOD; ++i)
        ASSERT_EQ(peer.sendTo(std::vector<uint8_t>{5}, to), 1);
    const auto count = [&] {
        std::lock_guard lock(mutex);
        return got.size();
    };
    const size_t before = count();
    receiver.resume();
    // Once the receiver has emptied the queue there is room for the next one.
    ASSERT_TRUE(velqor::test::WaitFor([&] {
        pollfd waiting{watched.fd(), POLLIN, 0};
        return ::poll(&waiting, 1, 0) == 0;
    }));
    sendAndWait(6);

    const size_t queued = count() - before - 1;
    EXPECT_GT(queued, 0u);
    ASSERT_LT(queued, FLOOD) << "the queue never overflowed";
    EXPECT_EQ(receiver.kernelDrops(), FLOOD - queued);
    EXPECT_EQ(watched.kernelDrops(), std::optional<uint32_t>(FLOOD - queued));
    receiver.stop();
    const int loopback = static_cast<int>(::if_nametoindex("lo"));
    for (size_t i = 0; i < interfaces.size(); ++i)
        EXPECT_EQ(interfaces[i], loopback) << "datagram " << i;
}

TEST(ReceiverThread, StopWithoutStartAndDestructionWhileRunningAreSafe) {
    {
        ReceiverThread neverStarted;
        neverStarted.stop();
        neverStarted.watch({});
    }
    ReceiverThread running;
    ASSERT_TRUE(running.start([](std::vector<ReceivedDatagram>&&) { return true; }));
    EXPECT_FALSE(running.start([](std::vector<ReceivedDatagram>&&) { return true; }));
    EXPECT_TRUE(running.running());
}

} // namespace
} // namespace velqor::net::test
