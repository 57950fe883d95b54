// Whether a write's read-back is what the module holds now: the one rule both
// pages take it from.

#include "PartOps.h"

#include <gtest/gtest.h>

namespace velqor::ops {
namespace {

TEST(WriteResult, OnlyAReadBackOfOneModuleIsTrusted) {
    Outcome differs = Outcome::Fail(Failure::ReadBackDiffers, Step::ReadBack);
    differs.fields = {"gateway"};
    Outcome refusedAndRead = Outcome::Fail(Failure::Refused, Step::Write);
    refusedAndRead.fields = {"staticIp"};
    const Outcome refusedUnread = Outcome::Fail(Failure::Refused, Step::Write);
    Outcome shared = Outcome::Fail(Failure::SharedMac, Step::ReadBack);
    shared.fields = {"staticIp"};
    const struct {
        const char* what;
        Outcome outcome;
        bool notReadBack;
        bool trusted;
    } cases[] = {
        {"done", Outcome{}, false, true},
        {"read back other values", differs, false, true},
        {"refused, and the read-back says what it holds", refusedAndRead, false, true},
        {"refused, and the read-back went unanswered", refusedUnread, false, false},
        {"answers that disagree", shared, false, false},
        {"acknowledged, read-back silent", Outcome::Unconfirmed(Step::ReadBack), true, false},
        {"nothing answered", Outcome::Unconfirmed(Step::ReadBack), false, false},
    };
    for (const auto& c : cases) {
        WriteResult result;
        result.outcome = c.outcome;
        result.notReadBack = c.notReadBack;
        EXPECT_EQ(result.readBackTrusted(), c.trusted) << c.what;
    }
}

} // namespace
} // namespace velqor::ops
