// A search answered by many simulated modules at once, on loopback: are all
// replies handed over, and how does the transport's batched drain compare with a
// one-at-a-time recvfrom loop on the same burst? Rates from the search to the
// last reply mostly show how fast the simulator sends; a second series drains a
// burst already queued, which shows the receivers alone.
//
//   scripts/netns-run build/release/bench/discovery_burst_bench [--stock-desktop] [COUNT...]
//
// Counts default to 1000 and 10000. --stock-desktop gives both receivers the
// queue an ordinary desktop user gets: no SO_RCVBUFFORCE, SO_RCVBUF capped at
// 212,992 (net.core.rmem_max on a stock system). Prints, per round, what each
// receiver got and what the kernel dropped; then the worst round and the median
// rates. Opens port 1901: run it only inside a private network namespace.

#include "ConfigFrame.h"
#include "ConfigTransport.h"
#include "Discovery.h"
#include "HostAddresses.h"
#include "SimServer.h"
#include "UdpSocket.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace velqor;

constexpr auto kLimit = std::chrono::seconds(20);
// After the last reply: stragglers are given this long.
constexpr auto kQuiet = std::chrono::milliseconds(300);
constexpr int kStockDesktopQueue = 212'992; // net.core.rmem_max on a stock system

net::ReceiveQueue g_queue; // what both receivers ask for

class PrintingSink : public net::NetErrorSink {
public:
    void report(const net::NetFailure& failure) override {
        std::fprintf(stderr, "net: step %d failed: %s\n", static_cast<int>(failure.step),
                     std::strerror(failure.error));
    }
};

struct Burst {
    size_t received = 0;
    uint64_t kernelDrops = 0;
    double seconds = 0; // from the search to the last reply
    int queueBytes = 0;
    double perSecond() const { return seconds > 0 ? received / seconds : 0; }
};

bool IsSearchReply(std::span<const uint8_t> d) {
    const auto frame = ParseFrame(d, LEAD_REPLY);
    return frame && frame->command == CMD_SEARCH;
}

// The transport as the window and velqorctl use it: batched drain, hand-over.
Burst ThroughTransport(size_t count) {
    PrintingSink sink;
    net::ConfigTransport transport(sink, g_queue);
    std::atomic<size_t> received{0};
    std::atomic<int64_t> lastNs{0};
    const bool started = transport.start([&](std::vector<net::ReceivedDatagram>&& batch) {
        for (const net::ReceivedDatagram& d : batch) {
            if (!IsSearchReply(d.bytes))
                continue;
            lastNs = Clock::now().time_since_epoch().count();
            ++received;
        }
        return true;
    });
    if (!started)
        return {};
    transport.refreshAdapterSlots(net::ListHostAddresses());
    const auto start = Clock::now();
    transport.broadcastFrame(EncodeSearchRequest());
    auto seen = received.load();
    auto lastChange = Clock::now();
    while (received < count && Clock::now() - start < kLimit &&
           Clock::now() - lastChange < kQuiet) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (received != seen) {
            seen = received;
            lastChange = Clock::now();
        }
    }
    Burst burst;
    burst.kernelDrops = transport.kernelDrops();
    burst.queueBytes = transport.receiveQueueBytes();
    transport.shutdown();
    burst.received = received.load();
    const auto last = Clock::time_point(Clock::duration(lastNs.load()));
    burst.seconds = std::chrono::duration<double>(last - start).count();
    return burst;
}

// The baseline's socket on port 1901, with the queue under test.
bool OpenBaselineSocket(net::UdpSocket& socket) {
    if (!socket.open() || !socket.setReuseAddress(true) || !socket.setBroadcast(true))
        return false;
    if (!(g_queue.force && socket.forceReceiveBufferSize(g_queue.bytes)) &&
        !socket.setReceiveBufferSize(g_queue.bytes))
        return false;
    return socket.bind({net::ANY_ADDRESS, CONFIG_PORT});
}

// The baseline: one socket, one thread, one recvfrom per datagram, nothing else.
Burst OneAtATime(size_t count) {
    net::UdpSocket socket;
    if (!OpenBaselineSocket(socket))
        return {};
    const auto request = EncodeSearchRequest();
    const auto start = Clock::now();
    if (socket.sendTo(request, {net::LIMITED_BROADCAST, CONFIG_PORT}) <= 0)
        return {};
    Burst burst;
    burst.queueBytes = socket.receiveBufferSize().value_or(0);
    std::vector<uint8_t> buffer(MAX_DATAGRAM);
    auto last = start;
    while (burst.received < count && Clock::now() - start < kLimit &&
           Clock::now() - last < kQuiet) {
        const auto n = socket.receiveFrom(buffer);
        if (!n) {
            std::this_thread::yield();
            continue;
        }
        if (*n <= buffer.size() && IsSearchReply({buffer.data(), *n})) {
            ++burst.received;
            last = Clock::now();
        }
    }
    burst.kernelDrops = socket.kernelDrops().value_or(0);
    burst.seconds = std::chrono::duration<double>(last - start).count();
    return burst;
}

// Draining a burst that already waits in the queue: the receivers' own speed,
// apart from how fast the simulator sends and how the scheduler places threads.
// The transport pauses after its first batch (as it does when the exchange is
// full) until every reply is queued; the clock runs from its resume.
Burst DrainThroughTransport(size_t count, sim::SimServer& simulator) {
    PrintingSink sink;
    net::ConfigTransport transport(sink, g_queue);
    std::atomic<size_t> received{0};
    std::atomic<bool> paused{false};
    std::atomic<int64_t> lastNs{0};
    const bool started = transport.start([&](std::vector<net::ReceivedDatagram>&& batch) {
        for (const net::ReceivedDatagram& d : batch)
            if (IsSearchReply(d.bytes))
                ++received;
        lastNs = Clock::now().time_since_epoch().count();
        return paused.exchange(true);
    });
    if (!started)
        return {};
    transport.refreshAdapterSlots(net::ListHostAddresses());
    const uint64_t served = simulator.stats().requests;
    transport.broadcastFrame(EncodeSearchRequest());
    if (!simulator.waitForRequests(served + 1, kLimit))
        return {};
    std::this_thread::sleep_for(kQuiet); // the last replies reach the queue
    const size_t before = received.load();
    const auto start = Clock::now();
    transport.resumeReceiving();
    while (received < count && Clock::now() - start < kLimit)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    Burst burst;
    burst.kernelDrops = transport.kernelDrops();
    transport.shutdown();
    burst.received = received.load() - before;
    burst.seconds =
        std::chrono::duration<double>(Clock::time_point(Clock::duration(lastNs.load())) - start)
            .count();
    return burst;
}

Burst DrainOneAtATime(size_t count, sim::SimServer& simulator) {
    net::UdpSocket socket;
    if (!OpenBaselineSocket(socket))
        return {};
    const uint64_t served = simulator.stats().requests;
    if (socket.sendTo(EncodeSearchRequest(), {net::LIMITED_BROADCAST, CONFIG_PORT}) <= 0)
        return {};
    if (!simulator.waitForRequests(served + 1, kLimit))
        return {};
    std::this_thread::sleep_for(kQuiet);
    Burst burst;
    std::vector<uint8_t> buffer(MAX_DATAGRAM);
    const auto start = Clock::now();
    while (burst.received < count) {
        const auto n = socket.receiveFrom(buffer);
        if (!n)
            break; // the queue is empty
        if (*n <= buffer.size() && IsSearchReply({buffer.data(), *n}))
            ++burst.received;
    }
    burst.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    burst.kernelDrops = socket.kernelDrops().value_or(0);
    return burst;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double Percent(size_t part, size_t whole) {
    return whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0;
}

// Several rounds, taking turns at going first, so that neither side always meets
// a cold cache or a busy machine.
void Run(size_t count, int rounds) {
    sim::SimOptions options;
    options.modules = count;
    options.quiet = true;
    sim::SimServer simulator(options);
    std::string error;
    if (!simulator.start(&error)) {
        std::printf("simulator not started: %s\n", error.c_str());
        return;
    }
    size_t transportWorst = count;
    size_t plainWorst = count;
    std::vector<double> transportRates;
    std::vector<double> plainRates;
    for (int round = 0; round < rounds; ++round) {
        Burst plain;
        Burst transport;
        if (round % 2 == 0) {
            plain = OneAtATime(count);
            transport = ThroughTransport(count);
        } else {
            transport = ThroughTransport(count);
            plain = OneAtATime(count);
        }
        std::printf("  round %d: transport %zu (%.1f %%, kernel dropped %llu, %.0f/s); "
                    "recvfrom loop %zu (%.1f %%, kernel dropped %llu, %.0f/s); queue %d bytes\n",
                    round + 1, transport.received, Percent(transport.received, count),
                    static_cast<unsigned long long>(transport.kernelDrops), transport.perSecond(),
                    plain.received, Percent(plain.received, count),
                    static_cast<unsigned long long>(plain.kernelDrops), plain.perSecond(),
                    transport.queueBytes);
        transportWorst = std::min(transportWorst, transport.received);
        plainWorst = std::min(plainWorst, plain.received);
        transportRates.push_back(transport.perSecond());
        plainRates.push_back(plain.perSecond());
    }
    // Only a queue that holds the whole burst shows the drain alone.
    std::vector<double> transportDrains;
    std::vector<double> plainDrains;
    if (g_queue.force) {
        for (int round = 0; round < rounds; ++round) {
            const Burst transport = DrainThroughTransport(count, simulator);
            const Burst plain = DrainOneAtATime(count, simulator);
            transportDrains.push_back(transport.perSecond());
            plainDrains.push_back(plain.perSecond());
            std::printf("  drain %d: transport %zu in %.2f ms; recvfrom loop %zu in %.2f ms\n",
                        round + 1, transport.received, transport.seconds * 1000, plain.received,
                        plain.seconds * 1000);
        }
    }
    simulator.stop();

    const double transportRate = Median(transportRates);
    const double plainRate = Median(plainRates);
    std::printf("%6zu modules, %d rounds: worst round transport %.1f %%, recvfrom loop %.1f %%; "
                "median rate transport %.0f/s, recvfrom loop %.0f/s, ratio %.2f\n",
                count, rounds, Percent(transportWorst, count), Percent(plainWorst, count),
                transportRate, plainRate, plainRate > 0 ? transportRate / plainRate : 0.0);
    if (!transportDrains.empty()) {
        const double transportDrain = Median(transportDrains);
        const double plainDrain = Median(plainDrains);
        std::printf("%6zu modules, queued burst drained: median transport %.0f/s, recvfrom loop "
                    "%.0f/s, ratio %.2f\n",
                    count, transportDrain, plainDrain,
                    plainDrain > 0 ? transportDrain / plainDrain : 0.0);
    }
}

} // namespace

int main(int argc, char** argv) {
    std::vector<size_t> counts;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--stock-desktop")
            g_queue = net::ReceiveQueue{kStockDesktopQueue, false};
        else
            counts.push_back(static_cast<size_t>(std::strtoul(argv[i], nullptr, 10)));
    }
    if (counts.empty())
        counts = {1000, 10000};
    std::printf("receive queue asked for: %d bytes%s\n", g_queue.bytes,
                g_queue.force ? " (forced where allowed)" : ", not forced");
    for (size_t count : counts)
        Run(count, 5);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory: %ld KiB\n", usage.ru_maxrss);
    return 0;
}
