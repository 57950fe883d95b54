// A new MAC: refused when another module has it (over every look-round), and
// confirmed only when exactly one module answers with it after the write.

#include "OpsFixture.h"

#include "ConfirmOps.h"

#include "ModuleCommands.h"

#include <algorithm>
#include <optional>

namespace velqor::ops {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kIp1 = 0xC0A80065;
constexpr uint32_t kIp2 = 0xC0A80066;

using Frames = std::vector<std::vector<uint8_t>>;

struct MacCase {
    const char* name;
    std::vector<Frames> before; // each look-round's replies, the last for the rounds after
    std::vector<Frames> after;  // each confirming round's replies, the same
    Ending ending;
    Failure failure;
    bool written;
    std::optional<uint32_t> otherAt; // NewMacTaken, NewMacTwice
    std::optional<uint32_t> heardAt;
};

// The module starts as kA at kIp1 and is to become kB. When two modules answer as kB, the one at
// kIp1 is expected as the module heard and the one at kIp2 as the other, although kIp2 answers
// first: the old address decides, not the order of arrival. When kB is heard in the second look,
// no write may go out at all.
const MacCase kCases[] = {
    {"one module answers with the new MAC",
     {{SearchReply(kA, kIp1)}, {SearchReply(kA, kIp1)}},
     {{SearchReply(kB, kIp1)}, {SearchReply(kB, kIp1)}},
     Ending::Done,
     Failure::None,
     true,
     std::nullopt,
     kIp1},
    {"another module has it, heard only in the second look",
     {{SearchReply(kA, kIp1)}, {SearchReply(kA, kIp1), SearchReply(kB, kIp2)}, {}},
     {},
     Ending::Failed,
     Failure::NewMacTaken,
     false,
     kIp2,
     std::nullopt},
    {"two modules answer with it after the write",
     {{SearchReply(kA, kIp1)}, {SearchReply(kA, kIp1)}},
     {{SearchReply(kB, kIp2), SearchReply(kB, kIp1)}, {}},
     Ending::Failed,
     Failure::NewMacTwice,
     true,
     kIp2,
     kIp1},
    {"the old MAC still answers",
     {{SearchReply(kA, kIp1)}, {SearchReply(kA, kIp1)}},
     {{SearchReply(kA, kIp1)}, {SearchReply(kA, kIp1)}},
     Ending::Failed,
     Failure::OldMacAnswers,
     true,
     std::nullopt,
     std::nullopt},
    {"neither answers",
     {{SearchReply(kA, kIp1)}, {SearchReply(kA, kIp1)}},
     {{}, {}},
     Ending::NotConfirmed,
     Failure::NoReply,
     true,
     std::nullopt,
     std::nullopt},
};

class WriteMacOpTest : public OpsTest {
protected:
    static WriteMacOptions Options() {
        WriteMacOptions options;
        options.rounds.replyTimeout = 50ms;
        options.rounds.quietFloor = 5ms;
        options.rounds.maxRounds = 8;
        options.confirmWithin = 0ms; // one set of confirming rounds
        return options;
    }
    bool macWritten() {
        const auto sent = sentSince();
        return std::find(sent.begin(), sent.end(), EncodeWriteMacRequest(kA, kB)) != sent.end();
    }
};

TEST_F(WriteMacOpTest, ExactlyOneModuleMustAnswerWithTheNewMac) {
    for (const MacCase& c : kCases) {
        SCOPED_TRACE(c.name);
        sentSince();
        std::optional<Outcome> outcome;
        std::optional<DeviceEntry> heard;
        WriteMacOp op(*exchange, kA, kB, Options(),
                      [&](const Outcome& o, const std::optional<DeviceEntry>& h) {
                          outcome = o;
                          heard = h;
                      });
        op.start();
        // Rounds past the end of a list hear what its last one heard.
        const auto nth = [](const std::vector<Frames>& rounds, size_t i) {
            return rounds.empty() ? Frames{} : rounds[std::min(i, rounds.size() - 1)];
        };
        bool written = false;
        for (size_t before = 0, after = 0; !outcome && before + after < 40;) {
            if (!written) {
                round(nth(c.before, before++));
                written = macWritten();
            } else {
                round(nth(c.after, after++));
            }
        }
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->ending, c.ending);
        EXPECT_EQ(outcome->failure, c.failure);
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(outcome->other ? std::optional(outcome->other->address) : std::nullopt,
                  c.otherAt);
        EXPECT_EQ(heard ? std::optional(heard->address) : std::nullopt, c.heardAt);
    }
}

// A module already listed with kB is enough to refuse. The outcome must be there when start()
// returns, with no round run, and not even a search request may have been sent.
TEST_F(WriteMacOpTest, AListedModuleWithTheNewMacStopsItBeforeAnythingIsSent) {
    WriteMacOptions options = Options();
    DeviceEntry listed;
    listed.mac = kB;
    listed.address = kIp2;
    options.listed.push_back(listed);
    std::optional<Outcome> outcome;
    WriteMacOp op(*exchange, kA, kB, options,
                  [&](const Outcome& o, const std::optional<DeviceEntry>&) { outcome = o; });
    sentSince();
    op.start();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->failure, Failure::NewMacTaken);
    EXPECT_TRUE(sentSince().empty());
}

} // namespace
} // namespace velqor::ops
