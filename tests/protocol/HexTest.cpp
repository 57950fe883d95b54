/*
 * Tests the conversions between bytes and hex text in both directions, mostly as tables that pair
 * an input with its exact result or with no value for a refusal. The cases go from one digit to a
 * pair and then to a whole string, and a round trip joins formatter and parser. The last test
 * covers the helpers that other tests write their tables with, which skip blanks and throw on bad
 * input instead of returning nothing.
 */
#include "TestBytes.h"

#include "Hex.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velqor {
namespace {

using test::Bytes;

TEST(HexDigitValue, GivesZeroToFifteenForDigitsAndNothingForEverythingElse) {
    struct Case {
        char c;
        std::optional<uint8_t> value;
    };
    // The refused characters include the direct neighbours of the digit ranges: '/' and ':' around
    // 0 to 9, '@' and 'G' around A to F, '`' and 'g' around a to f. The last two rows are '0' and
    // 'A' with the top bit set, which are negative where char is signed.
    const Case cases[] = {
        {'0', 0},
        {'9', 9},
        {'a', 10},
        {'f', 15},
        {'A', 10},
        {'F', 15},
        {'c', 12},
        {'D', 13},
        {'g', std::nullopt},
        {'G', std::nullopt},
        {'/', std::nullopt},
        {':', std::nullopt},
        {'@', std::nullopt},
        {'`', std::nullopt},
        {'-', std::nullopt},
        {' ', std::nullopt},
        {'\0', std::nullopt},
        {static_cast<char>(0xB0), std::nullopt},
        {static_cast<char>(0xC1), std::nullopt},
    };
    for (const Case& c : cases) {
        // Going through unsigned char, 0xB0 is traced as 176 whether or not char is signed.
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.c)));
        EXPECT_EQ(HexDigitValue(c.c), c.value);
    }
}

TEST(HexByteAt, ReadsTwoDigitsAndNothingWhenEitherIsMissingOrNoDigit) {
    struct Case {
        std::string_view text;
        size_t at;
        std::optional<uint8_t> value;
    };
    // The position counts characters, not pairs. Position 100 lies far past the end and still
    // gives no value.
    const Case cases[] = {
        {"0aFF", 0, 0x0A},           {"0aFF", 2, 0xFF},
        {"0aFF", 1, 0xAF},         // pairs are not aligned by the reader
        {"0aFF", 3, std::nullopt}, // one digit left at the end
        {"0aFF", 4, std::nullopt}, // at the end
        {"0aFF", 100, std::nullopt}, {"", 0, std::nullopt},
        {"0g", 0, std::nullopt},     {"g0", 0, std::nullopt},
        {"0-1", 0, std::nullopt},    {std::string_view("1\0", 2), 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.at));
        EXPECT_EQ(HexByteAt(c.text, c.at), c.value);
    }
}

TEST(FormatHex, WritesTwoDigitsPerByteInTheChosenCaseJoinedByTheSeparator) {
    const Bytes bytes{0x0A, 0x1B, 0xFF, 0x00};
    struct Case {
        std::string_view separator;
        HexCase letters;
        const char* text;
    };
    const Case cases[] = {
        {"", HexCase::Upper, "0A1BFF00"},         {"", HexCase::Lower, "0a1bff00"},
        {" ", HexCase::Upper, "0A 1B FF 00"},     {"-", HexCase::Lower, "0a-1b-ff-00"},
        {", ", HexCase::Upper, "0A, 1B, FF, 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatHex(bytes, c.separator, c.letters), c.text);
    }
    EXPECT_EQ(FormatHex(bytes), "0A1BFF00"); // upper case and no separator by default
    EXPECT_EQ(FormatHex(Bytes{0x5E}, "-"), "5E");
    // No bytes give empty text, not a lone separator.
    EXPECT_EQ(FormatHex({}, "-"), "");
}

TEST(ParseHex, ReadsPairsOfDigitsAndRefusesAnythingElse) {
    struct Case {
        std::string_view text;
        std::optional<Bytes> bytes;
    };
    // Empty text is a success that holds no bytes, which differs from a refusal. The last row has
    // an even length, so its zero bytes are what refuses it.
    const Case cases[] = {
        {"", Bytes{}},
        {"00", Bytes{0x00}},
        {"0a1BfF", Bytes{0x0A, 0x1B, 0xFF}},
        {"0123456789abcdef", Bytes{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}},
        {"0", std::nullopt},     // odd
        {"0a1", std::nullopt},   // odd
        {"0a 1b", std::nullopt}, // blanks are not skipped
        {"0a-1b", std::nullopt},
        {"0x1b", std::nullopt},
        {"zz", std::nullopt},
        {std::string_view("0a\0\0", 4), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(ParseHex(c.text), c.bytes);
    }
}

TEST(ParseHex, ReadsBackWhatFormatHexWroteWithoutSeparator) {
    Bytes every(256);
    // The counter must be wider than a byte: a uint8_t would wrap to 0 after 255 and the loop
    // would not end.
    for (size_t i = 0; i < every.size(); ++i)
        every[i] = static_cast<uint8_t>(i);
    for (HexCase letters : {HexCase::Upper, HexCase::Lower}) {
        SCOPED_TRACE(letters == HexCase::Upper ? "upper" : "lower");
        // ParseHex refuses separators, so the text has to be written with an empty one.
        EXPECT_EQ(ParseHex(FormatHex(every, "", letters)), every);
    }
}

// The tables every other test is written in.
TEST(TestTables, HexSkipsBlanksAndLineBreaksAndThrowsOnABadOrOddTable) {
    EXPECT_EQ(test::Hex("AA 00\n01 02 02"), (Bytes{0xAA, 0x00, 0x01, 0x02, 0x02}));
    // Blanks are skipped even between the two digits of one byte.
    EXPECT_EQ(test::Hex(" a b "), Bytes{0xAB});
    EXPECT_EQ(test::Hex(""), Bytes{});
    // A tab is not skipped as a blank is, so "AA\t00" throws.
    for (const char* bad : {"AA 0", "AG", "AA\t00", "AA-00", "0x00"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(test::Hex(bad), std::invalid_argument);
    }
    EXPECT_EQ(test::HexText(Bytes{0xAA, 0x0b, 0x00}), "AA 0B 00");
    EXPECT_EQ(test::HexText(Bytes{}), "");
}

} // namespace
} // namespace velqor
