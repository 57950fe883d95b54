#include "TestBytes.h"

#include "Text936.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velqor {
namespace {

using test::Bytes;
using test::Guarded;
using test::Hex;

const std::string kReplacement = "\xEF\xBF\xBD"; // U+FFFD in UTF-8

// With a string shorter than the prefix, compare looks at what is there and reports a difference,
// so no size check is needed.
bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}
bool EndsWith(const std::string& s, const std::string& suffix) {
    // The size check has to come first: otherwise the subtraction would wrap around and compare
    // would throw std::out_of_range.
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

TEST(DecodeCp936, TurnsCodePage936BytesIntoUtf8) {
    struct Case {
        Bytes bytes;
        std::string text;
    };
    const Case cases[] = {
        {{}, ""},
        {Hex("61 62 63"), "abc"},
        {Hex("D6 D0 CE C4"), "中文"},
        {Hex("CE C2 CA AA B6 C8"), "温湿度"},
        {Hex("41 D6 D0 42"), "A中B"},
        {test::Text("192.168.0.166"), "192.168.0.166"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DecodeCp936(Guarded(c.bytes).span()), c.text);
    }
}

// FF cannot start a character. The checks leave open how many replacement characters appear, but
// the text on both sides must survive.
TEST(DecodeCp936, InvalidByteBecomesAReplacementCharacterBetweenTheValidParts) {
    const std::string text = DecodeCp936(Guarded(Hex("41 42 FF D6 D0 43")).span());
    EXPECT_TRUE(StartsWith(text, "AB")) << text;
    EXPECT_NE(text.find(kReplacement), std::string::npos) << text;
    EXPECT_TRUE(EndsWith(text, "中C")) << text;
}

TEST(DecodeCp936, LeadByteWithoutItsTrailAtTheEndIsNotCompletedFromBeyondTheSpan) {
    // The byte after the span would make D6 D0, which is a valid character.
    const Guarded bytes(Hex("41 42 D6 D0"));
    // Passes 41 42 D6 and leaves D0 just outside the span.
    const std::string text = DecodeCp936(bytes.first(3));
    EXPECT_TRUE(StartsWith(text, "AB")) << text;
    EXPECT_NE(text.find(kReplacement), std::string::npos) << text;
    EXPECT_EQ(text.find("中"), std::string::npos) << text;
}

// 0A cannot be a trail byte. Whether it is kept or swallowed is left open; the B and C after it
// must remain.
TEST(DecodeCp936, LeadByteFollowedByAnInvalidTrailStillDecodesWhatFollows) {
    const std::string text = DecodeCp936(Guarded(Hex("41 D6 0A 42 43")).span());
    EXPECT_TRUE(StartsWith(text, "A")) << text;
    EXPECT_NE(text.find(kReplacement), std::string::npos) << text;
    EXPECT_TRUE(EndsWith(text, "BC")) << text;
}

// Byte pairs the table leaves undefined, which some converters map to the
// private-use area; the euro sign is code page 936's one defined byte above ASCII.
TEST(DecodeCp936, UndefinedPairsBecomeReplacementsAndNeverPrivateUseCharacters) {
    const Bytes undefined[] = {Hex("AA A1"), Hex("FE FE"), Hex("A1 40"), Hex("D7 FA"), Hex("FF")};
    for (const Bytes& bytes : undefined) {
        SCOPED_TRACE(test::HexText(bytes));
        Bytes framed = Hex("41");
        framed.insert(framed.end(), bytes.begin(), bytes.end());
        // A space, as no trail byte is one: what follows cannot pair with the second byte.
        framed.insert(framed.end(), {0x20, 0x42});
        const std::string text = DecodeCp936(Guarded(framed).span());
        EXPECT_TRUE(StartsWith(text, "A")) << text;
        EXPECT_NE(text.find(kReplacement), std::string::npos) << text;
        EXPECT_TRUE(EndsWith(text, " B")) << text;
        // U+E000 to U+F8FF all start with EE or EF 80-A3 in UTF-8.
        for (size_t i = 0; i + 1 < text.size(); ++i) {
            const auto lead = static_cast<uint8_t>(text[i]);
            const auto next = static_cast<uint8_t>(text[i + 1]);
            EXPECT_FALSE(lead == 0xEE || (lead == 0xEF && next <= 0xA3)) << text;
        }
    }
    EXPECT_EQ(DecodeCp936(Guarded(Hex("80")).span()), "\xE2\x82\xAC");
}

TEST(EncodeCp936, TurnsUtf8IntoCodePage936Bytes) {
    struct Case {
        std::string text;
        Bytes bytes;
    };
    const Case cases[] = {
        {"", {}},
        {"abc", Hex("61 62 63")},
        {"中文", Hex("D6 D0 CE C4")},
        {"温湿度", Hex("CE C2 CA AA B6 C8")},
        {"192.168.0.166", test::Text("192.168.0.166")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<std::vector<uint8_t>> bytes = EncodeCp936(c.text);
        // Guards the dereference below; a failure ends the test, including the remaining rows.
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(*bytes, c.bytes);
    }
}

TEST(EncodeCp936, TextThatCannotBeEncodedGivesNothing) {
    const char* cases[] = {
        "\xF0\x9F\x98\x80", // an emoji
        "a\xF0\x9F\x98\x80"
        "b",            // an emoji between encodable letters
        "\xFF",         // not UTF-8
        "ab\xE4\xB8",   // UTF-8 cut inside a character
        "\xEE\x80\x80", // U+E000, private use
        "\xEF\xA3\xB5", // U+F8F5, private use
        "\xED\xA0\x80", // a surrogate written as UTF-8
        "\xC1\x81",     // an overlong "A"
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(EncodeCp936(text).has_value());
        EXPECT_FALSE(Cp936ByteCount(text).has_value());
    }
}

// Counts encoded bytes, not characters or UTF-8 bytes: "温度a" is 2 + 2 + 1 = 5, though it takes 7
// bytes in UTF-8.
TEST(Cp936ByteCount, CountsTwoBytesPerChineseCharacter) {
    EXPECT_EQ(Cp936ByteCount("中文"), std::optional<size_t>(4));
    EXPECT_EQ(Cp936ByteCount("温度a"), std::optional<size_t>(5));
    EXPECT_EQ(Cp936ByteCount("192.168.0.166"), std::optional<size_t>(13));
    EXPECT_EQ(Cp936ByteCount(""), std::optional<size_t>(0));
}

TEST(Text936, EncodedTextDecodesBackToItself) {
    for (const char* text : {"温湿度传感器", "Lab 3 东侧", "设备-01"}) {
        SCOPED_TRACE(text);
        const std::optional<std::vector<uint8_t>> bytes = EncodeCp936(text);
        ASSERT_TRUE(bytes.has_value());
        // The left side is a std::string, so this compares contents and not pointers.
        EXPECT_EQ(DecodeCp936(*bytes), text);
    }
}

} // namespace
} // namespace velqor
