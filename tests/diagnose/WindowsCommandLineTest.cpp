// The Windows command line: each argument must come back whole from the
// C runtime's and CommandLineToArgvW's reading (under wine the round trip is
// checked too, in ProgramRunWindowsTest).

#include "WindowsCommandLine.h"

#include <gtest/gtest.h>

namespace velqor::diagnose {
namespace {

TEST(WindowsCommandLine, argumentsShallBeQuotedOnlyWhereTheRulesNeedIt) {
    const struct {
        std::string arg;
        std::string quoted;
    } cases[] = {
        {"plain", "plain"},
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"tab\there", "\"tab\there\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\dir\\", "C:\\dir\\"},             // no quotes: backslashes stay single
        {"C:\\my dir\\", "\"C:\\my dir\\\\\""}, // doubled before the closing quote
        {"a\\\"b", "\"a\\\\\\\"b\""},           // a backslash before a quote: 2n+1
        {"a\\\\b c", "\"a\\\\b c\""},           // not before a quote: as they are
        {"&|<>^%", "&|<>^%"},                   // no shell reads it: nothing to escape
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowsCommandLine({"C:\\tools\\nft.exe", c.arg}),
                  "\"C:\\tools\\nft.exe\" " + c.quoted)
            << c.arg;
}

TEST(WindowsCommandLine, whatCannotBePassedShallBeRefused) {
    EXPECT_FALSE(WindowsCommandLine({}));
    EXPECT_FALSE(WindowsCommandLine({""}));
    EXPECT_FALSE(WindowsCommandLine({"C:\\a\"b.exe"}));
    EXPECT_FALSE(WindowsCommandLine({"C:\\a.exe", std::string("x\0y", 3)}));
    EXPECT_EQ(WindowsCommandLine({"C:\\Program Files\\a.exe"}), "\"C:\\Program Files\\a.exe\"");
}

} // namespace
} // namespace velqor::diagnose
