#include "TestBytes.h"

#include "protocol/ConfigFrame.h"

#include <gtest/gtest.h>

namespace velqor {
namespace {

using test::Bytes;
using test::Guarded;
using test::Hex;

TEST(ByteSum, IsThePlainSumKeptToEightBits) {
    EXPECT_EQ(ByteSum({}), 0x00);
    EXPECT_EQ(ByteSum(Hex("02")), 0x02);
    EXPECT_EQ(ByteSum(Hex("FF 02")), 0x01);
    EXPECT_EQ(ByteSum(Hex("03 FF FF FF FF FF FF")), 0xFD);
    EXPECT_EQ(ByteSum(Bytes(256, 0x01)), 0x00);
}

TEST(EncodeFrame, BuildsLeadLengthHighByteFirstCommandPayloadAndChecksum) {
    struct Case {
        const char* what;
        uint8_t lead;
        uint8_t command;
        Bytes payload;
        Bytes expected;
    };
    const Case cases[] = {
        {"search request, no payload: checksum is the command",
         LEAD_REQUEST,
         CMD_SEARCH,
         {},
         Hex("AA 00 01 02 02")},
        {"read-net request", LEAD_REQUEST, CMD_READ_NET, Hex("02 00 00 12 34 56"),
         Hex("AA 00 07 03 02 00 00 12 34 56 A1")},
        {"checksum wraps", LEAD_REQUEST, CMD_READ_NET, Hex("FF FF FF FF FF FF"),
         Hex("AA 00 07 03 FF FF FF FF FF FF FD")},
        {"reply lead", LEAD_REPLY, CMD_WRITE_NET, Hex("02 00 00 12 34 56 01"),
         Hex("55 00 08 04 02 00 00 12 34 56 01 A3")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(EncodeFrame(c.lead, c.command, c.payload), c.expected);
    }
}

TEST(EncodeFrame, PutsTheHighByteOfALongLengthFirst) {
    const Bytes payload(306, 0x00);
    const Bytes frame = EncodeRequest(CMD_WRITE_NET, payload);
    ASSERT_EQ(frame.size(), 311u);
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 4), Hex("AA 01 33 04"));
    EXPECT_EQ(frame.back(), 0x04);
}

TEST(HasValidEnvelope, AcceptsAReplyWhoseLastByteSumsBytesThreeToTheOneBeforeIt) {
    const Bytes reply = Hex("55 00 08 04 02 00 00 12 34 56 01 A3");
    const Guarded guarded(reply);
    EXPECT_TRUE(HasValidEnvelope(guarded.span(), LEAD_REPLY));
    EXPECT_FALSE(HasValidEnvelope(guarded.span(), LEAD_REQUEST));
}

TEST(HasValidEnvelope, RefusesWrongLeadBadChecksumAndShortDatagrams) {
    struct Case {
        const char* what;
        Bytes datagram;
    };
    const Case cases[] = {
        {"checksum one too high", Hex("55 00 08 04 02 00 00 12 34 56 01 A4")},
        {"request lead with a right checksum", Hex("AA 00 01 02 02")},
        {"unknown lead", Hex("00 00 01 02 02")},
        {"empty", {}},
        {"one byte", Hex("55")},
        {"three bytes", Hex("55 00 01")},
        // Byte 3 is 0 and there is nothing to sum, so only the size can refuse it.
        {"four bytes whose checksum would match", Hex("55 00 01 00")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Guarded guarded(c.datagram);
        EXPECT_FALSE(HasValidEnvelope(guarded.span(), LEAD_REPLY));
    }
}

TEST(HasValidEnvelope, AcceptsTheShortestFiveByteReply) {
    const Guarded guarded(Hex("55 00 01 02 02"));
    EXPECT_TRUE(HasValidEnvelope(guarded.span(), LEAD_REPLY));
}

TEST(HasValidEnvelope, LocatesTheChecksumByTheDatagramSizeNotTheLengthField) {
    // Length fields of 0 and 0xFFFF disagree with the size; the envelope is still right.
    EXPECT_TRUE(
        HasValidEnvelope(Guarded(Hex("55 00 00 04 02 00 00 12 34 56 01 A3")).span(), LEAD_REPLY));
    EXPECT_TRUE(
        HasValidEnvelope(Guarded(Hex("55 FF FF 04 02 00 00 12 34 56 01 A3")).span(), LEAD_REPLY));
}

TEST(HasValidEnvelope, ChecksNoByteAfterTheDatagram) {
    // Cut before the checksum: the byte that would match lies outside the span.
    const Guarded guarded(Hex("55 00 08 04 02 00 00 12 34 56 01 A3"));
    EXPECT_FALSE(HasValidEnvelope(guarded.first(11), LEAD_REPLY));
}

TEST(FrameLengthField, ReadsBytesOneAndTwoHighByteFirst) {
    EXPECT_EQ(FrameLengthField(Hex("55 01 33 03 00")), 307);
    EXPECT_EQ(FrameLengthField(Hex("55 00 15 09 00")), 0x15);
    EXPECT_EQ(FrameLengthField(Hex("55 00 00 09 09")), 0);
}

} // namespace
} // namespace velqor

namespace velqor {
namespace {

TEST(CommandNames, NameEveryCatalogueCodeAndNothingElse) {
    const std::pair<uint8_t, const char*> names[] = {
        {CMD_SEARCH, "search"},
        {CMD_READ_NET, "read-net"},
        {CMD_WRITE_NET, "write-net"},
        {CMD_FACTORY_RESET, "factory-reset"},
        {CMD_DEVICE_PARAMS, "device-params"},
        {CMD_WRITE_MAC, "write-mac"},
    };
    for (const auto& [code, name] : names)
        EXPECT_STREQ(CommandNameOf(code), name);
    for (uint8_t code : {0x00, 0x01, 0x05, 0x07, 0x08, 0x0A, 0x10, 0xFF})
        EXPECT_EQ(CommandNameOf(code), nullptr) << int(code);
}

} // namespace
} // namespace velqor
