/*
 * Tests the forms a MAC takes: plain and dashed text, raw bytes, and a number used for ordering.
 * The dashed form is both written and parsed, so a round trip ties the two together, while the
 * list form is refused by the parser. The expected values show the first octet leading in text,
 * bytes and number alike.
 */
#include "Mac.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>

namespace velqor {
namespace {

const Mac kExample{0x00, 0x11, 0x22, 0x33, 0xAA, 0xBB};

TEST(MacText, ListFormIsTwelveUpperCaseDigits) {
    EXPECT_EQ(MacListText(kExample), "00112233AABB");
    EXPECT_EQ(MacListText({0x0A, 0x1B, 0x2C, 0x00, 0x00, 0x01}), "0A1B2C000001");
    EXPECT_EQ(MacListText({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), "FFFFFFFFFFFF");
}

TEST(MacText, DashedFormJoinsUpperCaseOctetsWithDashes) {
    EXPECT_EQ(MacDashedText(kExample), "00-11-22-33-AA-BB");
    EXPECT_EQ(MacDashedText({0x0A, 0x1B, 0x2C, 0x00, 0x00, 0x01}), "0A-1B-2C-00-00-01");
    EXPECT_EQ(MacDashedText(Mac{}), "00-00-00-00-00-00");
}

TEST(ParseMacText, AcceptsSixTwoDigitOctetsJoinedByDashes) {
    struct Case {
        std::string text;
        Mac mac;
    };
    // A full text is 17 bytes, six octets of two digits and five dashes, with letters taken in
    // either case.
    const Case cases[] = {
        {"0A-1B-2C-00-00-02", {0x0A, 0x1B, 0x2C, 0x00, 0x00, 0x02}},
        {"0a-1b-2c-00-00-02", {0x0A, 0x1B, 0x2C, 0x00, 0x00, 0x02}},
        {"aB-cD-eF-Ab-Cd-Ef", {0xAB, 0xCD, 0xEF, 0xAB, 0xCD, 0xEF}},
        {"FF-FF-FF-FF-FF-FF", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}, // broadcast is taken too
        {"01-00-5E-00-00-01", {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01}}, // so is a group address
        // Whatever follows the 17th byte is ignored.
        {"0A-1B-2C-00-00-02-03", {0x0A, 0x1B, 0x2C, 0x00, 0x00, 0x02}},
        {"0A-1B-2C-00-00-02 ", {0x0A, 0x1B, 0x2C, 0x00, 0x00, 0x02}},
        {"0A-1B-2C-00-00-02zz", {0x0A, 0x1B, 0x2C, 0x00, 0x00, 0x02}},
        {std::string("0A-1B-2C-00-00-02\0X", 19), {0x0A, 0x1B, 0x2C, 0x00, 0x00, 0x02}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<Mac> mac = ParseMacText(c.text);
        ASSERT_TRUE(mac.has_value());
        EXPECT_EQ(*mac, c.mac);
    }
}

TEST(ParseMacText, RefusesEveryOtherForm) {
    // Several rows have the right 17 bytes and fail on what stands where: in "0A-1B-2C-0-00-002"
    // the dash at offset 10 falls where a digit is due.
    const char* cases[] = {
        "",
        "0A-1B-2C-00-00-0",   // 16 bytes: last digit missing
        "0A-1B-2C-00-00-",    // ends where the sixth octet should start
        "0A-1B-2C-00-00",     // five octets
        "0A:1B:2C:00:00:02",  // colons
        " 0A-1B-2C-00-00-02", // blank before the first digit
        "0A-1B-2C-00-00-0G",  // not a hex digit
        "GA-1B-2C-00-00-02",
        "0A-1B-2C-00-00_02", // wrong last separator
        "0A1B2C000002",      // the list form
        "0A-1B-2C-0-00-002", // octet of one digit
        "-0A-1B-2C-00-00-02",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParseMacText(text).has_value());
    }
}

TEST(ParseMacText, ReadsBackTheDashedForm) {
    for (const Mac& mac : {kExample, Mac{}, Mac{0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54}}) {
        SCOPED_TRACE(MacDashedText(mac));
        // Comparing optionals lets a refused text show up as a mismatch, without reading an empty
        // value.
        EXPECT_EQ(ParseMacText(MacDashedText(mac)), std::optional<Mac>(mac));
    }
}

TEST(MacFrom, TakesTheSixBytesFirstOctetFirst) {
    // One byte more than a MAC, so that a second window starting at offset 1 still ends inside the
    // array.
    const uint8_t bytes[MAC_SIZE + 1] = {0x00, 0x11, 0x22, 0x33, 0xAA, 0xBB, 0xCC};
    // A span of fixed extent must be given exactly that many elements, so the count has to stay
    // MAC_SIZE.
    EXPECT_EQ(MacFrom(std::span<const uint8_t, MAC_SIZE>(bytes, MAC_SIZE)), kExample);
    EXPECT_EQ(MacFrom(std::span<const uint8_t, MAC_SIZE>(bytes + 1, MAC_SIZE)),
              (Mac{0x11, 0x22, 0x33, 0xAA, 0xBB, 0xCC}));
}

TEST(MacNumber, IsFirstOctetHighestAndOrdersAsTheTextSorts) {
    EXPECT_EQ(MacNumber(kExample), 0x00112233AABBull);
    EXPECT_EQ(MacNumber(Mac{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), 0xFFFFFFFFFFFFull);
    // The later octets are as large and as small as they can be, so the order holds because the
    // first octet weighs most.
    const Mac low{0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const Mac high{0x02, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_LT(MacNumber(low), MacNumber(high));
    // Text sorts like the number because its width is fixed and, in ASCII, the digits come before
    // the upper-case letters.
    EXPECT_LT(MacListText(low), MacListText(high));
}

} // namespace
} // namespace velqor
