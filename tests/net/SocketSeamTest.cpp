// The platform seam on loopback, the same cases on Linux and (under wine) on
// Windows: what each platform's calls must agree on for the layers above.

#include "ConfigTransport.h"
#include "HostAddresses.h"
#include "ReadinessSet.h"
#include "Sockets.h"
#include "TcpSocket.h"
#include "UdpSocket.h"
#include "WakeablePoll.h"

#include "Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace velqor::net {
namespace {

using velqor::test::WAIT;
// Loopback sockets drive the wrappers for UDP, TCP, polling, wake-ups and connects directly, and a
// complete transport comes last. Readable puts a time limit on waiting for data, so a lost
// datagram ends in a failed assertion and not in a hang. BoundUdp and ClosedTcpPort supply
// endpoints on ports the system picks, which keeps those tests free of fixed numbers. The
// transport test instead expects CONFIG_PORT, and shares its received datagrams with a callback
// under a mutex.
constexpr int WAIT_MS = static_cast<int>(WAIT.count());

// A time-out and a failed poll both give false, since only a count of exactly 1 passes. The mask
// test also gives false when the socket was named for some other condition. A timeout of 0 looks
// once without waiting.
bool Readable(SocketHandle socket, int timeoutMs) {
    PollEntry entry{socket, POLL_READABLE, 0};
    return PollSockets(std::span(&entry, 1), timeoutMs) == 1 && (entry.happened & POLL_READABLE);
}

// Port 0 lets the system choose a free port, so callers read the real one back with
// localEndpoint(). The checks are EXPECT because gtest's ASSERT macros only work in functions
// returning void.
UdpSocket BoundUdp() {
    UdpSocket s;
    EXPECT_TRUE(s.open());
    EXPECT_TRUE(s.bind(Endpoint{LOOPBACK_ADDRESS, 0}));
    return s;
}

// A port on 127.0.0.1 that nothing listens on.
Endpoint ClosedTcpPort() {
    TcpSocket probe;
    EXPECT_TRUE(probe.listen(Endpoint{LOOPBACK_ADDRESS, 0}, 1));
    // The endpoint has to be read while the socket is still open; closing it then leaves a port
    // that was just free and has no listener.
    const Endpoint at = probe.localEndpoint().value_or(Endpoint{});
    probe.close();
    return at;
}

TEST(SocketSeam, WakeSignalStaysReadableUntilClearedAndEndsAWaitFromAnotherThread) {
    WakeSignal signal;
    ASSERT_TRUE(signal.valid());
    EXPECT_FALSE(Readable(signal.handle(), 0));
    signal.signal();
    // Two signals are undone by the single clear() below: the signal is a state, not a count.
    signal.signal();
    EXPECT_TRUE(Readable(signal.handle(), WAIT_MS));
    EXPECT_TRUE(Readable(signal.handle(), 0)); // a poll does not consume it
    signal.clear();
    EXPECT_FALSE(Readable(signal.handle(), 0));

    WakeablePoll poll;
    ASSERT_TRUE(poll.valid());
    // The wake may come before or after wait() starts. Both orders must end the wait, so an early
    // wake has to be kept until a wait consumes it.
    std::thread waker([&] { poll.wake(); });
    const WakeablePoll::Result woken = poll.wait({}, WAIT);
    waker.join();
    EXPECT_TRUE(woken.woken);
    EXPECT_FALSE(woken.readable);
    EXPECT_FALSE(poll.wait({}, std::chrono::milliseconds(0)).woken); // the wake was consumed
}

TEST(SocketSeam, DatagramsKeepTheirRealSizeAndSenderWhateverTheBuffer) {
    UdpSocket receiver = BoundUdp();
    UdpSocket sender = BoundUdp();
    const Endpoint to = *receiver.localEndpoint();
    const Endpoint from = *sender.localEndpoint();
    EXPECT_EQ(to.address, LOOPBACK_ADDRESS);
    EXPECT_NE(to.port, 0);

    std::array<uint8_t, 1024> buffer{};
    // Nothing has been sent yet, so this receive must return at once with a would-block error, not
    // wait for data.
    EXPECT_FALSE(receiver.receiveFrom(buffer));
    const int empty = LastSocketError();
    EXPECT_TRUE(empty == EAGAIN || empty == EWOULDBLOCK) << empty;

    // The sizes lie on both sides of the 1024-byte buffer. For 1025 and 4000 the data is cut to
    // 1024 bytes, yet the returned length must still be the size that was sent.
    for (const size_t size : {size_t{1}, size_t{1023}, size_t{1024}, size_t{1025}, size_t{4000}}) {
        std::vector<uint8_t> bytes(size);
        // Adding the size shifts the pattern from round to round: 1024 starts with 0 and 1025 with
        // 1, so bytes left in the buffer by the round before would not match.
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<uint8_t>(i * 7 + size);
        ASSERT_EQ(sender.sendTo(bytes, to), static_cast<long>(size));
        ASSERT_TRUE(Readable(receiver.fd(), WAIT_MS)) << size;
        Endpoint got;
        const auto length = receiver.receiveFrom(buffer, &got);
        ASSERT_TRUE(length) << size;
        EXPECT_EQ(*length, size);
        EXPECT_EQ(got, from);
        const size_t kept = std::min(size, buffer.size());
        EXPECT_TRUE(
            std::equal(bytes.begin(), bytes.begin() + static_cast<long>(kept), buffer.begin()))
            << size;
    }
}

// On Windows an ICMP port-unreachable for a datagram sent from a socket fails
// that socket's next receive unless SIO_UDP_CONNRESET is off.
TEST(SocketSeam, ADatagramToAClosedPortDoesNotBreakTheNextReceive) {
    UdpSocket socket = BoundUdp();
    Endpoint closed;
    {
        // The inner scope closes this socket, so its port is unbound by the time the probe is sent
        // there.
        UdpSocket gone = BoundUdp();
        closed = *gone.localEndpoint();
    }
    const std::vector<uint8_t> probe{1, 2, 3};
    ASSERT_EQ(socket.sendTo(probe, closed), 3);
    UdpSocket peer = BoundUdp();
    ASSERT_EQ(peer.sendTo(std::vector<uint8_t>{9}, *socket.localEndpoint()), 1);
    std::array<uint8_t, 16> buffer{};
    std::optional<size_t> got;
    // A receive that fails is tried again after a fresh wait, but one of three attempts must
    // deliver the peer's byte.
    for (int attempt = 0; attempt < 3 && !got; ++attempt) {
        ASSERT_TRUE(Readable(socket.fd(), WAIT_MS));
        got = socket.receiveFrom(buffer);
    }
    ASSERT_TRUE(got) << SocketErrorText(LastSocketError());
    EXPECT_EQ(*got, 1u);
    EXPECT_EQ(buffer[0], 9);
}

TEST(SocketSeam, ARefusedConnectEndsWithEconnrefusedAndAText) {
    const Endpoint closed = ClosedTcpPort();
    const SocketHandle socket = OpenSocket(SocketType::Tcp);
    ASSERT_NE(socket, NO_SOCKET);
    int error = StartConnect(socket, closed);
    // A connect that does not block may report the refusal at once or leave it pending. In the
    // second case the socket turns writable when the attempt ends, and the outcome is then read
    // from the socket.
    if (error == EINPROGRESS) {
        PollEntry entry{socket, POLL_WRITABLE, 0};
        ASSERT_EQ(PollSockets(std::span(&entry, 1), WAIT_MS), 1);
        error = PendingSocketError(socket);
    }
    CloseSocket(socket);
    EXPECT_EQ(error, ECONNREFUSED);
    // Each error the front ends show has a text of its own.
    std::vector<std::string> texts;
    for (const int e : {ECONNREFUSED, ETIMEDOUT, EADDRINUSE, EADDRNOTAVAIL, ENETUNREACH, ECONNRESET,
                        EWOULDBLOCK, EACCES, ECANCELED}) {
        texts.push_back(SocketErrorText(e));
        EXPECT_FALSE(texts.back().empty()) << e;
    }
    // Sorting puts equal texts side by side, so adjacent_find reaches the end only if no two
    // errors share a text.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(std::adjacent_find(texts.begin(), texts.end()), texts.end());
}

TEST(SocketSeam, ParseIpv4TakesDottedQuadsOnly) {
    EXPECT_EQ(ParseIpv4("192.168.1.10"), 0xC0A8010Au);
    // Zero is a valid result here, so callers must test whether a value is present, not whether it
    // is non-zero.
    EXPECT_EQ(ParseIpv4("0.0.0.0"), 0u);
    EXPECT_EQ(ParseIpv4("255.255.255.255"), 0xFFFFFFFFu);
    for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1.2.3.4 ", "a.b.c.d", "::1"})
        EXPECT_FALSE(ParseIpv4(bad)) << bad;
}

TEST(SocketSeam, ReadinessSetReportsEachSocketWithItsTag) {
    TcpSocket listener;
    ASSERT_TRUE(listener.listen(Endpoint{LOOPBACK_ADDRESS, 0}, 4));
    ReadinessSet set;
    ASSERT_TRUE(set.valid());
    ASSERT_TRUE(set.add(listener.fd(), POLL_READABLE, 1));
    // A socket can be in the set once; a second add fails with EEXIST, and new events or a new tag
    // go through change().
    EXPECT_FALSE(set.add(listener.fd(), POLL_READABLE, 1));
    EXPECT_EQ(LastSocketError(), EEXIST);

    const SocketHandle client = OpenSocket(SocketType::Tcp);
    ASSERT_NE(client, NO_SOCKET);
    const int started = StartConnect(client, *listener.localEndpoint());
    ASSERT_TRUE(started == 0 || started == EINPROGRESS) << started;
    ASSERT_TRUE(set.add(client, POLL_WRITABLE, 2));

    // The listener turns readable (a connection waits) and the client writable.
    std::vector<uint64_t> tags;
    std::array<ReadinessSet::Ready, 8> ready{};
    // One wait may name just one of the two sockets, so distinct tags are gathered over several
    // rounds.
    for (int round = 0; round < 10 && tags.size() < 2; ++round) {
        const int n = set.wait(ready, WAIT_MS);
        ASSERT_GT(n, 0);
        for (int i = 0; i < n; ++i)
            if (std::find(tags.begin(), tags.end(), ready[i].tag) == tags.end())
                tags.push_back(ready[i].tag);
        // A connected socket with room to send stays writable and would end every wait. Watching
        // it for reading under tag 3 quiets it, as the peer has sent nothing yet.
        if (std::find(tags.begin(), tags.end(), 2) != tags.end()) {
            ASSERT_TRUE(set.change(client, POLL_READABLE, 3));
        }
    }
    std::sort(tags.begin(), tags.end());
    EXPECT_EQ(tags, (std::vector<uint64_t>{1, 2}));
    // A failed connect also makes a socket writable, so only a pending error of 0 proves the
    // connection.
    EXPECT_EQ(PendingSocketError(client), 0);

    auto accepted = listener.accept();
    ASSERT_TRUE(accepted);
    // From here the client is the only socket in the set, which is why the waits below expect
    // exactly one entry.
    set.remove(listener.fd());
    const std::vector<uint8_t> hello{'h', 'i'};
    ASSERT_EQ(accepted->socket.send(hello), 2);
    const int n = set.wait(ready, WAIT_MS);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(ready[0].tag, 3u);
    EXPECT_TRUE(ready[0].happened & POLL_READABLE);
    std::array<uint8_t, 8> got{};
    EXPECT_EQ(ReceiveBytes(client, got), 2);
    EXPECT_EQ(got[0], 'h');

    // The peer's close: readable, and the read says so.
    accepted->socket.close();
    ASSERT_EQ(set.wait(ready, WAIT_MS), 1);
    EXPECT_EQ(ReceiveBytes(client, got), 0);
    // The raw handle has no owner to close it, and it leaves the set before it is closed.
    set.remove(client);
    CloseSocket(client);
    EXPECT_EQ(set.wait(ready, 0), 0);
}

TEST(SocketSeam, TheHostsAddressesIncludeLoopbackLast) {
    const std::vector<HostAddress> addresses = ListHostAddresses();
    const auto loopback =
        std::find_if(addresses.begin(), addresses.end(),
                     [](const HostAddress& a) { return a.address == LOOPBACK_ADDRESS; });
    ASSERT_NE(loopback, addresses.end());
    EXPECT_TRUE(loopback->loopback);
    EXPECT_FALSE(loopback->interfaceName.empty());
    EXPECT_EQ(loopback->netmask, 0xFF000000u);
    // Every address that is not loopback must come before the first loopback one; a list of
    // loopback alone passes too.
    EXPECT_TRUE(std::is_partitioned(addresses.begin(), addresses.end(),
                                    [](const HostAddress& a) { return !a.loopback; }));
}

// There is no lock around failures, so the test reads them only after shutdown().
class Collected : public NetErrorSink {
public:
    void report(const NetFailure& failure) override { failures.push_back(failure); }
    std::vector<NetFailure> failures;
};

// The whole transport on loopback: its own broadcast comes back through the
// receiving endpoint, with its bytes, like any module's reply.
TEST(SocketSeam, TheTransportHearsItsOwnBroadcastOnLoopback) {
    Collected errors;
    ConfigTransport transport(errors);
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<ReceivedDatagram> got;
    ASSERT_TRUE(transport.start([&](std::vector<ReceivedDatagram>&& batch) {
        std::lock_guard lock(mutex);
        for (ReceivedDatagram& d : batch)
            got.push_back(std::move(d));
        arrived.notify_all();
        return true;
    }));
    EXPECT_TRUE(transport.receiving());
    EXPECT_GT(transport.receiveQueueBytes(), 0);
    // The hand-made list keeps the broadcast on loopback, whatever adapters the machine has.
    transport.refreshAdapterSlots(
        std::vector{HostAddress{LOOPBACK_ADDRESS, "lo", true, 0xFF000000u}});
    const std::vector<uint8_t> frame{0xAA, 0x00, 0x01, 0x02, 0x02};
    transport.broadcastFrame(frame);
    std::unique_lock lock(mutex);
    // The predicate covers a datagram that arrived before this wait began, and wake-ups without
    // one.
    ASSERT_TRUE(arrived.wait_for(lock, WAIT, [&] { return !got.empty(); }));
    EXPECT_EQ(got[0].bytes, frame);
    EXPECT_EQ(got[0].sender.port, CONFIG_PORT);
    EXPECT_EQ(got[0].oversizeLength, 0u);
    // A late batch needs the mutex in the callback, so it is released before shutdown().
    lock.unlock();
    // Drops are counted where the platform counts them, and said to be unknown elsewhere.
    EXPECT_EQ(ReceiveQueueDrops(transport.receiveSocket().fd()).has_value(), RECEIVE_DROPS_COUNTED);
    EXPECT_EQ(transport.kernelDropsCounted(), RECEIVE_DROPS_COUNTED);
    // The callback refers to mutex, arrived and got, which are declared after transport and so
    // destroyed before it. The shutdown has to come while they still exist.
    transport.shutdown();
    EXPECT_TRUE(errors.failures.empty());
    EXPECT_EQ(transport.kernelDrops(), 0u);
}

} // namespace
} // namespace velqor::net
