// The command line's own value checks and terminal text, without a network.

#include "CliError.h"
#include "MacArgument.h"
#include "TerminalText.h"

#include <gtest/gtest.h>

#include <string>

namespace velqor::cli {
namespace {

// FAIL records a fatal failure and returns, so a RequireMac that accepts the text cannot pass by
// skipping the catch block.
TEST(CliMacArgument, RequireMacNamesTheTextAndExitsWithTwo) {
    try {
        RequireMac("nonsense");
        FAIL() << "no error";
    } catch (const CliError& e) {
        EXPECT_EQ(e.code(), EXIT_BAD_VALUE);
        EXPECT_NE(std::string(e.what()).find("nonsense"), std::string::npos);
    }
}

// The c1 input is split into two literals because a hex escape takes in the hex digits that
// follow: \x9b31 would be read as one escape. The NUL is added through std::string(1, '\0') since
// a plain literal converts only up to its first NUL. Backslashes come out doubled, so typed \x1b
// differs from a real ESC byte.
TEST(CliTerminalText, ControlsAndBrokenTextAreShownAsEscapes) {
    const struct {
        std::string in;
        std::string shown;
    } cases[] = {
        {"plain 温湿度模块-1", "plain 温湿度模块-1"},
        {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {"bs\b del\x7f nul" + std::string(1, '\0'), "bs\\x08 del\\x7f nul\\x00"},
        {"c1 \xc2\x9b"
         "31m next\xc2\x85line",
         "c1 \\u009b31m next\\u0085line"},
        {"rtl \xe2\x80\xae gnp.exe", "rtl \\u202e gnp.exe"},
        {"bad \xff\xfe \xc3 \xe4\xb8", "bad \\xff\\xfe \\xc3 \\xe4\\xb8"},
        {"overlong \xc0\xaf surrogate \xed\xa0\x80",
         "overlong \\xc0\\xaf surrogate \\xed\\xa0\\x80"},
        {"back\\slash \\x1b", "back\\\\slash \\\\x1b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TerminalSafe(c.in), c.shown) << c.in;
}

} // namespace
} // namespace velqor::cli
