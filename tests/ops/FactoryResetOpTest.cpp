// A factory reset has no reply of its own: it is confirmed when the module
// answers a search again within the time, and only by its own MAC.

#include "OpsFixture.h"

#include "ConfirmOps.h"

#include "Discovery.h"
#include "ModuleCommands.h"
#include "ModuleSide.h"

#include <algorithm>
#include <optional>

namespace velqor::ops {
namespace {

using namespace std::chrono_literals;
using Frames = std::vector<std::vector<uint8_t>>;

constexpr uint32_t kIp = 0xC0A80065;

class FactoryResetOpTest : public OpsTest {
protected:
    // A search request carries no MAC and is the same frame each time, so comparing whole frames
    // is enough to count them.
    size_t searchesSent(const Frames& sent) {
        return static_cast<size_t>(std::count(sent.begin(), sent.end(), EncodeSearchRequest()));
    }
};

// The confirm time is 3000 ms and searches go out at 0, 1000 and 2000 ms. An answer at 200 ms
// therefore ends the operation after one search, an answer at 2500 ms after three, and silence
// also after three.
TEST_F(FactoryResetOpTest, ItIsConfirmedWhenTheModuleAnswersASearchAgain) {
    struct Case {
        const char* name;
        std::chrono::milliseconds answersAfter; // when the replies come
        Frames replies;                         // empty: none
        Ending ending;
        std::optional<uint32_t> heardAt;
        size_t searches; // sent in all, once a second
    };
    const uint8_t name[] = {'m'};
    const Case cases[] = {
        {"it answers the first search", 200ms, {SearchReply(kA, kIp)}, Ending::Done, kIp, 1},
        {"it answers the third search", 2500ms, {SearchReply(kA, kIp)}, Ending::Done, kIp, 3},
        // Back from the reset at its default address.
        {"it answers from another address",
         200ms,
         {SearchReply(kA, 0xC0A80001)},
         Ending::Done,
         0xC0A80001,
         1},
        {"silence", 0ms, {}, Ending::NotConfirmed, std::nullopt, 3},
        {"only another module answers",
         200ms,
         {SearchReply(kB, kIp)},
         Ending::NotConfirmed,
         std::nullopt,
         3},
        {"a record, no search reply",
         200ms,
         {EncodeReadNetReply(kA, NetParamRecord{})},
         Ending::NotConfirmed,
         std::nullopt,
         3},
        {"another module, then it",
         200ms,
         {SearchReply(kB, kIp), EncodeSearchReply(kIp, kA, 2, name)},
         Ending::Done,
         kIp,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops frames left from the case before, so that the first frame seen below is this
        // case's reset.
        sentSince();
        int ends = 0;
        Outcome outcome;
        std::optional<DeviceEntry> heard;
        FactoryResetOp op(*exchange, kA, 3000ms,
                          [&](const Outcome& o, const std::optional<DeviceEntry>& h) {
                              ++ends;
                              outcome = o;
                              heard = h;
                          });
        op.start();
        Frames sent = sentSince();
        ASSERT_GE(sent.size(), 2u);
        // The reset must leave before the first search.
        EXPECT_EQ(sent[0], EncodeFactoryResetRequest(kA));
        EXPECT_EQ(sent[1], EncodeSearchRequest());
        if (!c.replies.empty()) {
            // Time passes in small steps, as searches go out once a second.
            for (auto t = 0ms; t < c.answersAfter; t += 100ms)
                later(100ms);
            for (const auto& reply : c.replies)
                wire->receive(reply);
            // All replies of a case are delivered together; in the last case the other module's
            // reply comes first and must not end the operation.
            exchange->deliver();
        }
        // Forty steps are 4 seconds, more than the 3 seconds allowed, so a case that should run
        // out of time does so here. Cases already confirmed skip the loop.
        for (int step = 0; step < 40 && ends == 0; ++step)
            later(100ms);
        // Exactly one end: a second call of the handler would fail here as well as none.
        ASSERT_EQ(ends, 1);
        const Frames more = sentSince();
        // The first search was already taken out with the reset, so it is added back to the count.
        EXPECT_EQ(1 + searchesSent(more), c.searches);
        EXPECT_EQ(outcome.ending, c.ending);
        EXPECT_EQ(outcome.step, Step::Confirm);
        if (c.ending == Ending::NotConfirmed) {
            EXPECT_EQ(outcome.failure, Failure::NoReply);
        }
        EXPECT_EQ(heard ? std::optional(heard->address) : std::nullopt, c.heardAt);
        if (heard) {
            EXPECT_EQ(heard->mac, kA);
        }
        // No deadline may remain once the operation has ended, or searches would go on.
        EXPECT_FALSE(exchange->nextDeadline());
    }
}

// The operation is destroyed at the end of the inner block while it still waits for its
// confirmation. Afterwards neither its timer nor its handler may act.
TEST_F(FactoryResetOpTest, AResetThatGoesAwayFirstStopsSearching) {
    bool ended = false;
    {
        FactoryResetOp op(*exchange, kA, 3000ms,
                          [&](const Outcome&, const std::optional<DeviceEntry>&) { ended = true; });
        op.start();
    }
    // Discards the reset and the first search, so that the check further down sees only frames
    // sent after the destruction.
    sentSince();
    EXPECT_FALSE(exchange->nextDeadline());
    // Longer than the one second between searches, so a surviving timer would have sent another.
    later(1500ms);
    // The reply comes from the very module that was reset, and would have confirmed the operation
    // had it still existed.
    answer({SearchReply(kA, kIp)});
    silence();
    EXPECT_TRUE(sentSince().empty());
    EXPECT_FALSE(ended);
}

} // namespace
} // namespace velqor::ops
