// Searching in rounds: when it stops, what one module is, and how many are kept.

#include "OpsFixture.h"

#include "SearchRounds.h"

#include <optional>

namespace velqor::ops {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kIp1 = 0xC0A80065; // 192.168.0.101
constexpr uint32_t kIp2 = 0xC0A80066;

// The 50 ms per round has to stay below the 60 ms that round() moves time on, or one call would no
// longer end one round.
SearchOptions Rounds(int maxRounds = 8, size_t cap = MODULES_KEPT) {
    SearchOptions options;
    options.perRound = 50ms;
    options.maxRounds = maxRounds;
    options.cap = cap;
    return options;
}

// The drops are those added during this round, not a running total; the test adds them up before
// it sets the transport's count.
struct Round {
    std::vector<Mac> heard;
    uint64_t kernelDrops = 0;
};

struct RoundsCase {
    const char* name;
    int maxRounds;
    std::vector<Round> rounds; // what each round hears; rounds past the end hear nothing
    int expectedRounds;
};

// In the second case rounds one to three each bring a new MAC and the fourth brings none, so it
// stops at 4. In the third, round two hears only kA again but adds 3 drops, so a third round
// follows. In the last, kC is new in round three and would call for another, but the limit of 3
// wins.
const RoundsCase kRoundsCases[] = {
    {"at least two", 8, {{{kA}}, {{kA}}}, 2},
    {"again while new ones answer", 8, {{{kA}}, {{kA, kB}}, {{kA, kB, kC}}, {{kA, kB, kC}}}, 4},
    {"one more after a round that lost replies", 8, {{{kA}}, {{kA}, 3}, {{kA}}}, 3},
    {"no more than the most", 3, {{{kA}}, {{kB}}, {{kC}}, {{kA}}}, 3},
};

class SearchRoundsTest : public OpsTest {};

TEST_F(SearchRoundsTest, RoundsGoOnWhileTheyHearNewModules) {
    for (const RoundsCase& c : kRoundsCases) {
        SCOPED_TRACE(c.name);
        std::optional<SearchResult> result;
        SearchRounds rounds(*exchange, Rounds(c.maxRounds), nullptr,
                            [&](const SearchResult& r) { result = r; });
        rounds.start();
        // One fixture serves all the cases, so drops set by an earlier case are still in the
        // count. The result is therefore compared with the difference from this starting value.
        const uint64_t before = wire->kernelDrops(); // the transport's count only grows
        uint64_t drops = before;
        // The limit of 10 turns a search that never ends into a failed assertion instead of a
        // hang. Rounds past the case's list get no replies.
        for (size_t i = 0; !result && i < 10; ++i) {
            std::vector<std::vector<uint8_t>> replies;
            if (i < c.rounds.size()) {
                for (const Mac& mac : c.rounds[i].heard)
                    replies.push_back(SearchReply(mac, kIp1));
                drops += c.rounds[i].kernelDrops;
                wire->setKernelDrops(drops);
            }
            round(replies);
        }
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->outcome.done());
        EXPECT_EQ(result->rounds, c.expectedRounds);
        EXPECT_EQ(result->kernelDrops, drops - before);
    }
}

// Five replies in two rounds make three modules: kA at kIp1 (sent three times), kB at the same
// address, and kA at kIp2. The third round brings nothing new and ends the search. The first kA
// entry must be marked as shared too, although its twin was heard a round later, and the found
// callback runs once per module, not per reply.
TEST_F(SearchRoundsTest, OneModuleIsOneMacAtOneAddress) {
    std::optional<SearchResult> result;
    int heard = 0;
    SearchRounds rounds(
        *exchange, Rounds(), [&](const FoundModule&) { ++heard; },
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
}

// Twenty different MACs answer in each of the two rounds, but the cap is 3, so 17 are left out and
// the result has to say that it was capped.
TEST_F(SearchRoundsTest, AStormKeepsNoMoreThanTheCap) {
    std::optional<SearchResult> result;
    SearchRounds rounds(*exchange, Rounds(2, 3), nullptr,
                        [&](const SearchResult& r) { result = r; });
    rounds.start();
    std::vector<std::vector<uint8_t>> storm;
    for (uint8_t i = 1; i <= 20; ++i)
        storm.push_back(SearchReply(Mac{0x02, 0, 0, 0, 1, i}, kIp1));
    round(storm);
    round(storm);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->modules.size(), 3u);
    EXPECT_TRUE(result->capped);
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
