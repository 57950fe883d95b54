// The Windows exchange against the Linux simulator: scripts/wine-run starts
// velqor-sim in the test's namespace beside the program (VELQOR_WINE_BESIDE),
// so a search broadcast from Winsock (as wine gives it) must find its modules,
// and a read must be answered.

#include "ConfigExchange.h"
#include "HostAddresses.h"
#include "Mac.h"
#include "NetErrorSink.h"

#include "Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

namespace velqor::exchange {
namespace {

using namespace std::chrono_literals;
using velqor::test::WAIT;

class NoFailures : public net::NetErrorSink {
public:
    void report(const net::NetFailure& failure) override { failures.push_back(failure); }
    std::vector<net::NetFailure> failures;
};

// The simulator's three modules, as velqor-sim numbers them by default.
const std::set<std::string> SIMULATED = {"02-00-00-00-00-01", "02-00-00-00-00-02",
                                         "02-00-00-00-00-03"};

TEST(SimSearch, ASearchFromWindowsFindsTheLinuxSimulatorsModulesAndReadsOne) {
    ExchangeListener listener;
    NoFailures errors;
    ConfigExchange exchange(listener, errors);
    ASSERT_TRUE(exchange.start());
    const std::vector<net::HostAddress> adapters = net::ListHostAddresses();
    ASSERT_FALSE(adapters.empty());
    exchange.refreshAdapterSlots(adapters);

    // The simulator starts beside this program: search until it has answered.
    std::set<std::string> found;
    Mac first{};
    const auto until = std::chrono::steady_clock::now() + WAIT;
    while (found.size() < SIMULATED.size() && std::chrono::steady_clock::now() < until) {
        bool listing = true;
        SearchHandlers handlers;
        handlers.reply = [&](const DeviceEntry& entry, const Arrival&) {
            if (found.insert(MacDashedText(entry.mac)).second && found.size() == 1)
                first = entry.mac;
        };
        handlers.ended = [&](const SearchSummary& summary) {
            listing = false;
            // Windows keeps no count of a full queue's drops: unknown, not "none".
            EXPECT_FALSE(summary.kernelDropsCounted);
        };
        exchange.search(SearchWindow{200ms, 1s}, handlers);
        while (listing) {
            exchange.waitForDatagrams(std::chrono::steady_clock::now() + 50ms);
            exchange.deliver();
        }
    }
    EXPECT_EQ(found, SIMULATED);
    ASSERT_FALSE(found.empty());

    bool answered = false;
    bool ended = false;
    exchange.readNetRecord(first, [&](const RequestOutcome& outcome) {
        answered = outcome.reply.has_value();
        ended = true;
    });
    const auto readUntil = std::chrono::steady_clock::now() + WAIT;
    while (!ended && std::chrono::steady_clock::now() < readUntil) {
        exchange.waitForDatagrams(std::chrono::steady_clock::now() + 50ms);
        exchange.deliver();
    }
    EXPECT_TRUE(answered);
    exchange.shutdown();
    EXPECT_TRUE(errors.failures.empty());
}

} // namespace
} // namespace velqor::exchange
