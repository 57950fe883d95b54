// A search answered by many simulated modules at once, on loopback: are all
// replies handed over, and how close does the transport come to a bare
// recvfrom loop on the same burst?
//
//   scripts/netns-run build/release/bench/discovery_burst_bench [COUNT...]
//
// Counts default to 1000 and 10000. Opens port 1901: run it only inside a
// private network namespace.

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
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace velqor;

constexpr auto kLimit = std::chrono::seconds(20);
constexpr int kReceiveBuffer = 16 * 1024 * 1024;

class PrintingSink : public net::NetErrorSink {
public:
    void report(const net::NetFailure& failure) override {
        std::fprintf(stderr, "net: step %d failed: %s\n", static_cast<int>(failure.step),
                     std::strerror(failure.error));
    }
};

struct Burst {
    size_t received = 0;
    double seconds = 0; // from the search to the last reply
    double perSecond() const { return seconds > 0 ? received / seconds : 0; }
};

bool IsSearchReply(std::span<const uint8_t> d) {
    const auto frame = ParseFrame(d, LEAD_REPLY);
    return frame && frame->command == CMD_SEARCH;
}

// The transport as the window and velqorctl use it.
Burst ThroughTransport(size_t count) {
    PrintingSink sink;
    net::ConfigTransport transport(sink);
    std::atomic<size_t> received{0};
    std::atomic<int64_t> lastNs{0};
    const bool started = transport.start([&](std::vector<net::ReceivedDatagram>&& batch) {
        for (const net::ReceivedDatagram& d : batch) {
            if (!IsSearchReply(d.bytes))
                continue;
            lastNs = Clock::now().time_since_epoch().count();
            ++received;
        }
    });
    if (!started)
        return {};
    transport.refreshAdapterSlots(net::ListHostAddresses());
    const auto start = Clock::now();
    transport.broadcastFrame(EncodeSearchRequest());
    while (received < count && Clock::now() - start < kLimit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Anything still to come would only be late duplicates; give stragglers a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    transport.shutdown();
    const auto last = Clock::time_point(Clock::duration(lastNs.load()));
    return {received.load(), std::chrono::duration<double>(last - start).count()};
}

// The baseline: one socket, one thread, blocking recvfrom, nothing else.
Burst BareRecvfrom(size_t count) {
    net::UdpSocket socket;
    if (!socket.open() || !socket.setReuseAddress(true) || !socket.setBroadcast(true))
        return {};
    if (!socket.forceReceiveBufferSize(kReceiveBuffer) &&
        !socket.setReceiveBufferSize(kReceiveBuffer))
        return {};
    if (!socket.bind({net::ANY_ADDRESS, CONFIG_PORT}))
        return {};
    const auto request = EncodeSearchRequest();
    const auto start = Clock::now();
    if (socket.sendTo(request, {net::LIMITED_BROADCAST, CONFIG_PORT}) <= 0)
        return {};
    Burst burst;
    std::vector<uint8_t> buffer(MAX_DATAGRAM);
    auto last = start;
    while (burst.received < count && Clock::now() - start < kLimit) {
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
    burst.seconds = std::chrono::duration<double>(last - start).count();
    return burst;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Several rounds, taking turns at going first, so that neither side always meets
// a cold cache or a busy machine; medians are printed.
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
    size_t transportLeast = count;
    size_t bareLeast = count;
    std::vector<double> transportRates;
    std::vector<double> bareRates;
    std::vector<double> transportSeconds;
    for (int round = 0; round < rounds; ++round) {
        Burst bare;
        Burst transport;
        if (round % 2 == 0) {
            bare = BareRecvfrom(count);
            transport = ThroughTransport(count);
        } else {
            transport = ThroughTransport(count);
            bare = BareRecvfrom(count);
        }
        transportLeast = std::min(transportLeast, transport.received);
        bareLeast = std::min(bareLeast, bare.received);
        transportRates.push_back(transport.perSecond());
        bareRates.push_back(bare.perSecond());
        transportSeconds.push_back(transport.seconds);
    }
    simulator.stop();

    const double transportRate = Median(transportRates);
    const double bareRate = Median(bareRates);
    std::printf("%6zu modules, %d rounds: transport handed over at least %zu (%.1f %%), "
                "median %.3f s, %.0f/s; bare recvfrom at least %zu (%.1f %%), %.0f/s; "
                "ratio %.2f\n",
                count, rounds, transportLeast, 100.0 * transportLeast / count,
                Median(transportSeconds), transportRate, bareLeast, 100.0 * bareLeast / count,
                bareRate, bareRate > 0 ? transportRate / bareRate : 0.0);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<size_t> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(static_cast<size_t>(std::strtoul(argv[i], nullptr, 10)));
    if (counts.empty())
        counts = {1000, 10000};
    for (size_t count : counts)
        Run(count, 5);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory: %ld KiB\n", usage.ru_maxrss);
    return 0;
}
