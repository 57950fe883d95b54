/*
 * Pins down the readers and the writer for addresses, ports and numbers with tables of input and
 * expected result. The readers fall into two kinds: ParseDottedQuad gives a value for whatever
 * bytes it gets, while the strict ones return an empty optional for text they refuse. Each strict
 * reader has one table of accepted text and one of refused text, and a trace inside the loops
 * names the row that failed.
 */
#include "TextParsers.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace velqor {
namespace {

// The expected values follow from two steps: a byte c turns the current part into part * 10 + (c -
// 48), and a dot shifts the result up by 8 bits before the next part is joined in.
TEST(ParseDottedQuad, JoinsOctetsByOrAndCountsEveryOtherByteAsADigit) {
    struct Case {
        const char* what;
        std::string text;
        uint32_t value;
    };
    const Case cases[] = {
        {"plain address", "192.168.0.9", 0xC0A80009},
        {"empty text is 0.0.0.0", "", 0x00000000},
        {"three parts give 0.192.168.1", "192.168.1", 0x00C0A801},
        {"five parts shift the first out: 0.0.1.5", "10.0.0.1.5", 0x00000105},
        {"300 spills bit 8 into the third octet: 1.2.3.44", "1.2.3.300", 0x0102032C},
        {"trailing blank counts as digit -16: 192.168.0.74", "192.168.0.9 ", 0xC0A8004A},
        {"all ones", "255.255.255.255", 0xFFFFFFFF},
        {"empty part", "1..2", 0x00010002},
        {"a letter is c - 48", "a", 0x31},
        {"a high byte is taken unsigned", "\xB0", 0x80},
        {"arithmetic wraps at 32 bits", "/", 0xFFFFFFFF},
        {"long digit runs wrap at 32 bits", "99999999999", 0x4876E7FF},
    };
    for (const Case& c : cases) {
        // The description is traced rather than the text, because a row's text may be empty or a
        // byte that does not print.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ParseDottedQuad(c.text), c.value);
    }
}

TEST(FormatDottedQuad, WritesTheFirstOctetFromTheHighestByte) {
    EXPECT_EQ(FormatDottedQuad(0xC0A80009), "192.168.0.9");
    EXPECT_EQ(FormatDottedQuad(0x0A000001), "10.0.0.1");
    EXPECT_EQ(FormatDottedQuad(0x00000000), "0.0.0.0");
    EXPECT_EQ(FormatDottedQuad(0xFFFFFFFF), "255.255.255.255");
}

TEST(ParseStrictDottedQuad, AcceptsFourDecimalOctets) {
    struct Case {
        const char* text;
        uint32_t value;
    };
    const Case cases[] = {
        {"192.168.0.9", 0xC0A80009},     {"255.255.255.0", 0xFFFFFF00}, {"0.0.0.0", 0x00000000},
        {"255.255.255.255", 0xFFFFFFFF}, {"10.0.0.1", 0x0A000001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseStrictDottedQuad(c.text), std::optional<uint32_t>(c.value));
    }
}

TEST(ParseStrictDottedQuad, RefusesAnythingElse) {
    const char* cases[] = {
        "",
        "   ",
        "192.168.1",
        "10.0.0.1.5",
        "1.2.3.300",
        "1.2.3.256",
        "1..2.3",
        ".1.2.3",
        "1.2.3.",
        "+1.2.3.4",
        "-1.2.3.4",
        "1.2.3.-4",
        "1.2.3.4a",
        "a.b.c.d",
        "1 .2.3.4",
        "1.2. 3.4",
        "1,2,3,4",
        "1.2.3.4.",
        "1.2.3.4444",
        "192.168.0.9 x",
        // A blank around an address is refused, not dropped.
        " 192.168.0.77",
        "192.168.0.77 ",
        "\t10.0.0.1",
        "10.0.0.1\n",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParseStrictDottedQuad(text).has_value());
    }
}

TEST(ParseStrictPort, AcceptsDecimalZeroTo65535) {
    struct Case {
        const char* text;
        uint16_t value;
    };
    // The leading zero in 0502 does not switch to octal, which would give 322.
    const Case cases[] = {
        {"0", 0}, {"502", 502}, {"2000", 2000}, {"65535", 65535}, {"0502", 502},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseStrictPort(c.text), std::optional<uint16_t>(c.value));
    }
}

TEST(ParseStrictPort, RefusesOutOfRangeSignsAndStrayCharacters) {
    // Cut to 16 bits, 65536 would turn into 0 and 70000 into 4464, so the range has to be judged
    // on the wider number.
    const char* cases[] = {"",     " ",    "65536", "70000", "-1",   "80a",
                           "a80",  "abc",  "1.5",   "8 0",   "0x50", "99999999999999999999999",
                           "+502", " 502", "502 ",  "2001\t"};
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParseStrictPort(text).has_value());
    }
}

TEST(ParseStrictInteger, AcceptsAnOptionalSignWithinTheRange) {
    struct Case {
        const char* text;
        long long min;
        long long max;
        long long value;
    };
    // Both bounds belong to the range. Unlike a port, an integer may have blanks around it and a
    // plus sign.
    const Case cases[] = {
        {"0", 0, 255, 0},  {"255", 0, 255, 255}, {"42", 0, 255, 42},    {" 42 ", 0, 255, 42},
        {"+7", 0, 255, 7}, {"-5", -10, 10, -5},  {"-10", -10, 10, -10}, {"10", -10, 10, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseStrictInteger(c.text, c.min, c.max), std::optional<long long>(c.value));
    }
}

TEST(ParseStrictInteger, RefusesOutOfRangeAndMalformedText) {
    struct Case {
        const char* text;
        long long min;
        long long max;
    };
    // The last row allows the full range of long long, so there the refusal can only come from the
    // overflow, not from comparing with min and max.
    const Case cases[] = {
        {"256", 0, 255},
        {"-1", 0, 255},
        {"-11", -10, 10},
        {"11", -10, 10},
        {"", 0, 255},
        {"+", 0, 255},
        {"-", 0, 255},
        {"4 2", 0, 255},
        {"12abc", 0, 255},
        {"1.0", 0, 255},
        {"abc", 0, 255},
        {"--1", -10, 10},
        {"99999999999999999999999", 0, 255},
        {"99999999999999999999999", std::numeric_limits<long long>::min(),
         std::numeric_limits<long long>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(ParseStrictInteger(c.text, c.min, c.max).has_value());
    }
}

TEST(ParseStrictDecimal, AcceptsCompleteFiniteDecimalNumbers) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"25.25", 25.25}, {"-0.5", -0.5}, {"30", 30.0},   {"0", 0.0},
        {" 1.5 ", 1.5},   {"80.0", 80.0}, {"-40", -40.0}, {"0.125", 0.125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<double> value = ParseStrictDecimal(c.text);
        // Ends the test on an empty result, because the next line dereferences it.
        ASSERT_TRUE(value.has_value());
        EXPECT_DOUBLE_EQ(*value, c.value);
    }
}

TEST(ParseStrictDecimal, RefusesPartialNonDecimalAndNonFiniteText) {
    // The C library's strtod would take nan, inf, infinity and 0x10, so completeness of the
    // conversion alone does not refuse them.
    const char* cases[] = {"",    " ",   "abc", "12abc", "1.2.3",    "-",    ".",   "1,5",
                           "1 5", "nan", "inf", "-inf",  "infinity", "0x10", "--1", "25.25x"};
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParseStrictDecimal(text).has_value());
    }
}

} // namespace
} // namespace velqor
