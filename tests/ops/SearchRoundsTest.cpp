// Searching in rounds: when a round and a search end, what one module is, and
// how many are kept. On the fake clock and the fake transport.

#include "OpsFixture.h"

#include "SearchRounds.h"

#include "Discovery.h"

#include <functional>
#include <optional>
#include <random>

namespace velqor::ops {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kIp1 = 0xC0A80065; // 192.168.0.101
constexpr uint32_t kIp2 = 0xC0A80066;

SearchOptions Rounds(int maxRounds = 8, size_t cap = MODULES_KEPT) {
    SearchOptions options;
    options.replyTimeout = 50ms;
    options.quietFloor = 5ms;
    options.maxRounds = maxRounds;
    options.cap = cap;
    return options;
}

Mac NumberedMac(size_t i) {
    return Mac{0x02,
               0,
               0,
               static_cast<uint8_t>(i >> 16),
               static_cast<uint8_t>(i >> 8),
               static_cast<uint8_t>(i)};
}

class SearchRoundsTest : public OpsTest {
protected:
    // What answers the request of a round (1, 2, ...), and after how long.
    using Answers = std::function<std::vector<std::vector<uint8_t>>(int round)>;

    struct Run {
        SearchResult result;
        exchange::Clock::duration took{};
    };

    // Runs a search to its end in steps of a millisecond, each request answered
    // by answers(round) after latency.
    Run Search(const SearchOptions& options, const Answers& answers,
               exchange::Clock::duration latency) {
        std::optional<SearchResult> result;
        SearchRounds rounds(*exchange, options, nullptr,
                            [&](const SearchResult& r) { result = r; });
        const auto started = clock->now();
        sentSince();
        rounds.start();
        int round = 0;
        std::vector<std::pair<exchange::Clock::time_point, int>> due; // answers to send
        for (int step = 0; !result && step < 600000; ++step) {
            for (const auto& frame : sentSince())
                if (frame == EncodeSearchRequest())
                    due.emplace_back(clock->now() + latency, ++round);
            while (!due.empty() && due.front().first <= clock->now()) {
                for (auto& reply : answers(due.front().second))
                    EXPECT_TRUE(wire->receive(std::move(reply)));
                due.erase(due.begin());
            }
            later(1ms);
        }
        EXPECT_TRUE(result);
        return Run{result.value_or(SearchResult{}), clock->now() - started};
    }
};

TEST(RoundsNeeded, LeaveFewerMissedModulesThanAsked) {
    struct Case {
        size_t known;
        double heard;
        int rounds;
    };
    // ln(0.001 / N) / ln(1 - p), rounded up.
    const Case cases[] = {{1000, 0.7, 12}, {1000, 0.5, 20}, {1000, 1.0, 1},
                          {1, 2.0 / 3, 7}, {1, 5.0 / 6, 4}, {0, 0.5, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(RoundsNeeded(c.known, c.heard, 0.001), c.rounds) << c.known << " " << c.heard;
}

TEST_F(SearchRoundsTest, WithoutLossItEndsAfterTwoQuietRoundsOfAShortGap) {
    const auto all = [](int) {
        std::vector<std::vector<uint8_t>> replies;
        for (size_t i = 0; i < 1000; ++i)
            replies.push_back(SearchReply(NumberedMac(i), kIp1 + static_cast<uint32_t>(i)));
        return replies;
    };
    SearchOptions options = Rounds(30);
    options.replyTimeout = 1000ms;
    options.quietFloor = 25ms;
    const Run run = Search(options, all, 2ms);
    EXPECT_TRUE(run.result.outcome.done());
    EXPECT_EQ(run.result.modules.size(), 1000u);
    EXPECT_EQ(run.result.rounds, 3);
    EXPECT_EQ(run.result.heardAgain, 1.0);
    // Three rounds of a reply 2 ms after the request and 25 ms of quiet (the floor).
    EXPECT_LE(run.took, 3 * 30ms);
}

TEST_F(SearchRoundsTest, AtThirtyPercentLossEverySeededSearchHearsAllOfThem) {
    SearchOptions options = Rounds(30);
    options.replyTimeout = 1000ms;
    options.quietFloor = 25ms;
    for (unsigned seed = 1; seed <= 50; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::bernoulli_distribution lost(0.3);
        const auto some = [&](int) {
            std::vector<std::vector<uint8_t>> replies;
            for (size_t i = 0; i < 1000; ++i)
                if (!lost(random))
                    replies.push_back(SearchReply(NumberedMac(i), kIp1 + static_cast<uint32_t>(i)));
            return replies;
        };
        const Run run = Search(options, some, 2ms);
        ASSERT_EQ(run.result.modules.size(), 1000u);
        EXPECT_GE(run.result.rounds, 12);
        ASSERT_TRUE(run.result.heardAgain);
        EXPECT_NEAR(*run.result.heardAgain, 0.7, 0.05);
    }
}

TEST_F(SearchRoundsTest, AModuleThatAnswersLateIsHeardAndEveryRoundWaitsForIt) {
    // 900 ms after each request, within the reply time-out of 1 s.
    SearchOptions options = Rounds(30);
    options.replyTimeout = 1000ms;
    const auto late = [](int) {
        return std::vector<std::vector<uint8_t>>{SearchReply(kA, kIp1), SearchReply(kB, kIp2)};
    };
    const Run run = Search(options, late, 900ms);
    EXPECT_TRUE(run.result.outcome.done());
    EXPECT_EQ(run.result.modules.size(), 2u);
    // Each round heard both again: the gap kept room for a reply as late.
    EXPECT_EQ(run.result.heardAgain, 1.0);
}

TEST_F(SearchRoundsTest, NobodyAnsweringEndsAfterTwoRoundsOfAWholeTimeOut) {
    const Run run = Search(
        Rounds(), [](int) { return std::vector<std::vector<uint8_t>>{}; }, 0ms);
    EXPECT_TRUE(run.result.outcome.done());
    EXPECT_TRUE(run.result.modules.empty());
    EXPECT_EQ(run.result.rounds, 2);
    EXPECT_GE(run.took, 2 * 50ms);
}

TEST_F(SearchRoundsTest, ARoundTheKernelDroppedRepliesFromIsNotQuiet) {
    uint64_t drops = wire->kernelDrops();
    const auto answers = [&](int round) {
        if (round == 4)
            wire->setKernelDrops(drops += 3);
        return std::vector<std::vector<uint8_t>>{SearchReply(kA, kIp1)};
    };
    SearchOptions options = Rounds(30);
    const Run run = Search(options, answers, 1ms);
    EXPECT_EQ(run.result.kernelDrops, 3u);
    // Without the drops one module heard every round ends after five (the
    // rounds needed for one module); round 4 is not quiet, so 5 and 6 must be.
    EXPECT_EQ(run.result.rounds, 6);
}

TEST_F(SearchRoundsTest, AStormThatNeverGoesQuietEndsAfterTwoRoundsAndKeepsNoMoreThanTheCap) {
    std::optional<SearchResult> result;
    SearchRounds rounds(*exchange, Rounds(30, 3), nullptr,
                        [&](const SearchResult& r) { result = r; });
    rounds.start();
    const auto started = clock->now();
    // A new MAC every millisecond, for as long as the search lasts.
    for (size_t i = 1; !result && i < 100000; ++i) {
        wire->receive(SearchReply(NumberedMac(i), kIp1));
        later(1ms);
    }
    ASSERT_TRUE(result);
    EXPECT_EQ(result->rounds, 2);
    EXPECT_LE(clock->now() - started, 2 * 2 * 50ms + 2ms);
    EXPECT_EQ(result->modules.size(), 3u);
    EXPECT_TRUE(result->capped);
}

TEST_F(SearchRoundsTest, OneModuleIsOneMacAtOneAddressAndSharingMarksBoth) {
    std::optional<SearchResult> result;
    int heard = 0;
    SearchRounds rounds(
        *exchange, Rounds(3), [&](const FoundModule&) { ++heard; },
        [&](const SearchResult& r) { result = r; });
    rounds.start();
    round({SearchReply(kA, kIp1), SearchReply(kA, kIp1), SearchReply(kB, kIp1)});
    round({SearchReply(kA, kIp1), SearchReply(kA, kIp2)}); // kA also answers from a second address
    round({SearchReply(kA, kIp2)});
    ASSERT_TRUE(result);
    ASSERT_EQ(result->modules.size(), 3u);
    EXPECT_EQ(heard, 3);
    EXPECT_EQ(result->modules[0].entry.mac, kA);
    EXPECT_TRUE(result->modules[0].sharedMac);
    EXPECT_EQ(result->modules[1].entry.mac, kB);
    EXPECT_FALSE(result->modules[1].sharedMac);
    EXPECT_EQ(result->modules[2].entry.address, kIp2);
    EXPECT_TRUE(result->modules[2].sharedMac);
    // kA and kB answer from kIp1; kA is alone at kIp2.
    EXPECT_TRUE(result->modules[0].sharedIp);
    EXPECT_TRUE(result->modules[1].sharedIp);
    EXPECT_FALSE(result->modules[2].sharedIp);
}

TEST_F(SearchRoundsTest, StoppedItEndsWithWhatWasHeard) {
    std::optional<SearchResult> result;
    SearchRounds rounds(*exchange, Rounds(), nullptr, [&](const SearchResult& r) { result = r; });
    rounds.start();
    // The reply is fed by hand because round() would also move time past the round's end. Here the
    // round is still open when stop() is called, and stop() has to report before it returns, as
    // the result is checked straight after.
    wire->receive(SearchReply(kA, kIp1));
    exchange->deliver();
    rounds.stop();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome.failure, Failure::Stopped);
    EXPECT_EQ(result->modules.size(), 1u);
    EXPECT_FALSE(exchange->searching());
}

} // namespace
} // namespace velqor::ops
