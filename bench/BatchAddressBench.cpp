// How long batch addressing takes: 100 factory-fresh simulated modules on one
// IP, each given its own IP, mask, gateway and Modbus address, several at a
// time against one at a time, without loss and with 30 % of replies lost.
//
//   scripts/netns-run build/release/bench/batch_address_bench [SETTLE_MS] [--slow-lossy]
//
// SETTLE_MS: how long each request listens for a second answer from its MAC
// (default 50). --slow-lossy also runs one at a time with loss (minutes).
// Prints the wall times, the ratio, and how each module ended after the run
// and one retry of the failed; a module reported done must hold its plan, one
// reported failed must not. Opens port
// 1901: run it only inside a private network namespace.

#include "BatchAddressing.h"

#include "ConfigExchange.h"
#include "ConfigTransport.h"
#include "HostAddresses.h"
#include "NetErrorSink.h"
#include "SimServer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

using namespace velqor;
using Clock = std::chrono::steady_clock;

constexpr size_t MODULES = 100;
constexpr uint32_t FACTORY_IP = 0xC0A80064; // 192.168.0.100
constexpr uint32_t FIRST_IP = 0x0A000002;   // 10.0.0.2 upwards

class Quiet : public exchange::ExchangeListener, public net::NetErrorSink {
public:
    void report(const net::NetFailure&) override { ++failures; }
    int failures = 0;
};

struct Figures {
    double seconds = 0;
    size_t done = 0;
    std::map<std::string, size_t> failed; // by reason
    size_t untruthful = 0;                // reported done but not holding it, or the reverse
    size_t doneBeforeRetry = 0;
    double retrySeconds = 0; // the retry of the failed, when any failed
};

const char* Reason(const ops::BatchModuleResult& result) {
    if (result.outcome.ending == ops::Ending::NotConfirmed)
        return "not confirmed (no reply)";
    switch (result.outcome.failure) {
    case ops::Failure::NoReply:
        return "no reply";
    case ops::Failure::SharedMac:
        return "shared MAC";
    case ops::Failure::Refused:
        return "refused";
    case ops::Failure::ReadBackDiffers:
        return "read-back differs";
    case ops::Failure::PartialParams:
        return "partial parameters";
    default:
        return "other";
    }
}

Figures Run(size_t parallel, double drop, std::chrono::milliseconds settle) {
    sim::SimOptions options;
    options.modules = MODULES;
    options.factoryAddress = FACTORY_IP;
    options.dropRatio = drop;
    options.quiet = true;
    sim::SimServer simulator(options);
    std::string error;
    if (!simulator.start(&error)) {
        std::printf("simulator not started: %s\n", error.c_str());
        std::exit(1);
    }
    Quiet quiet;
    exchange::ConfigExchange exchange(
        quiet, quiet, exchange::RequestTiming{std::chrono::milliseconds(1000), 2, settle});
    if (!exchange.start()) {
        std::printf("exchange not started\n");
        std::exit(1);
    }
    exchange.refreshAdapterSlots(net::ListHostAddresses());

    std::vector<ops::BatchTarget> plan;
    const std::vector<sim::SimModule> fresh = simulator.snapshot();
    for (size_t i = 0; i < fresh.size(); ++i)
        plan.push_back({fresh[i].mac, FIRST_IP + static_cast<uint32_t>(i), 0xFFFFFF00, 0x0A000001,
                        static_cast<uint8_t>(1 + i), std::nullopt});

    Figures figures;
    bool finished = false;
    ops::BatchAddressing batch(exchange, plan, {{}, {}, [&](bool) { finished = true; }, {}},
                               ops::BatchOptions{parallel, {}, nullptr, {}});
    const auto start = Clock::now();
    if (!batch.start()) {
        std::printf("plan refused\n");
        std::exit(1);
    }
    const auto runToEnd = [&] {
        while (!finished) {
            exchange.deliver();
            if (finished)
                break;
            const auto deadline = exchange.nextDeadline();
            exchange.waitForDatagrams(deadline ? *deadline
                                               : Clock::now() + std::chrono::seconds(1));
        }
        finished = false;
    };
    runToEnd();
    figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (const auto& result : batch.results())
        figures.doneBeforeRetry += result->done() ? 1 : 0;
    // What a retry of the failed makes of them, once.
    if (batch.retryFailed()) {
        const auto retry = Clock::now();
        runToEnd();
        figures.retrySeconds = std::chrono::duration<double>(Clock::now() - retry).count();
    }

    const std::vector<sim::SimModule> after = simulator.snapshot();
    for (size_t i = 0; i < plan.size(); ++i) {
        const ops::BatchModuleResult& result = *batch.results()[i];
        const bool holds = after[i].record.staticIp() == plan[i].ip &&
                           after[i].params.modbusAddress == *plan[i].modbusAddress;
        if (result.done())
            ++figures.done;
        else
            ++figures.failed[Reason(result)];
        // A failure after the network part was confirmed leaves the new IP.
        const bool failedYetHolds = result.outcome.ending == ops::Ending::Failed && holds;
        if ((result.done() && !holds) || failedYetHolds)
            ++figures.untruthful;
    }
    exchange.shutdown();
    simulator.stop();
    return figures;
}

void Print(const char* what, const Figures& figures) {
    std::printf("%-30s %7.2f s  done %3zu", what, figures.seconds, figures.done);
    for (const auto& [reason, count] : figures.failed)
        std::printf(", %s %zu", reason.c_str(), count);
    std::printf(", untruthful %zu", figures.untruthful);
    if (figures.retrySeconds > 0)
        std::printf(" (done %zu before one retry of the failed, which took %.2f s)",
                    figures.doneBeforeRetry, figures.retrySeconds);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    std::chrono::milliseconds settle(50);
    bool slowLossy = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--slow-lossy") == 0)
            slowLossy = true;
        else
            settle = std::chrono::milliseconds(std::atoi(argv[i]));
    }
    std::printf("%zu factory-fresh modules on one IP; reply time-out 1 s, 2 resends, "
                "settle %lld ms\n",
                MODULES, static_cast<long long>(settle.count()));
    // The engine's bound for every front end, beside the old batch's 8.
    const size_t bound = ops::DEFAULT_PARALLEL;
    char engine[64];
    std::snprintf(engine, sizeof engine, "%zu at a time", bound);
    const Figures many = Run(bound, 0.0, settle);
    Print((std::string(engine) + ", no loss").c_str(), many);
    const Figures eight = Run(8, 0.0, settle);
    Print("8 at a time, no loss", eight);
    std::printf("%-30s %7.1fx\n", "ratio, no loss", eight.seconds / many.seconds);
    const Figures lossy = Run(bound, 0.3, settle);
    Print((std::string(engine) + ", 30 % loss").c_str(), lossy);
    const Figures lossyEight = Run(8, 0.3, settle);
    Print("8 at a time, 30 % loss", lossyEight);
    if (slowLossy) {
        const Figures lossyOne = Run(1, 0.3, settle);
        Print("1 at a time, 30 % loss", lossyOne);
    }
    return 0;
}
