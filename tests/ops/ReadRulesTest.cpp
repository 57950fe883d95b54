// What a read's ending lets a front end do: show its values anyway (with a
// warning), and whether the module's other part is worth trying.

#include "PartOps.h"

#include <gtest/gtest.h>

namespace velqor::ops {
namespace {

TEST(ReadRules, ASharedMacStillShowsValuesAndOnlySilenceAtTheReadSkipsTheModule) {
    const struct {
        const char* what;
        Outcome outcome;
        bool showable;
        bool silent;
    } cases[] = {
        {"done", Outcome{}, true, false},
        {"answers that disagree", Outcome::Fail(Failure::SharedMac, Step::Read), true, false},
        {"no answer to the read", Outcome::Unconfirmed(Step::Read), false, true},
        {"no answer to the read-back", Outcome::Unconfirmed(Step::ReadBack), false, false},
        {"some parameters missing", Outcome::Fail(Failure::PartialParams, Step::Read), false,
         false},
        {"refused", Outcome::Fail(Failure::Refused, Step::Write), false, false},
        {"stopped", Outcome::Fail(Failure::Stopped, Step::Read), false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadValuesShowable(c.outcome), c.showable) << c.what;
        EXPECT_EQ(SilentAtRead(c.outcome), c.silent) << c.what;
    }
}

} // namespace
} // namespace velqor::ops
