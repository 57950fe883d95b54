/*
 * Pins the frame format from both sides: encoding is compared with literal bytes, and parsing is
 * given right, damaged and cut datagrams. A frame is a lead byte, a length with its high byte
 * first, a command, a payload and a checksum over command and payload. The parser goes by the size
 * of the datagram and only reports the length field, so several tests make the two disagree on
 * purpose. The last test holds the command table to its exact contents.
 */
#include "TestBytes.h"

#include "ConfigFrame.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <utility>

namespace velqor {
namespace {

using namespace test;

// Carries are dropped, not added back in: FF + 02 is 0x101 and gives 01, and 03 plus six times FF
// is 0x5FD and gives FD. An empty input sums to 0.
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
    // The length counts the command and the payload but not the checksum, so a six-byte MAC gives
    // 7. The sum starts at the command: 03 + 02 + 12 + 34 + 56 in hex is A1. Lead and length stay
    // out of it.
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
    // With the command, 306 payload bytes make a length of 307, which is 0x0133 and needs both
    // bytes. The whole frame is 3 + 307 + 1 = 311 bytes, and as the payload is all zeros the
    // checksum equals the command.
    const Bytes payload(306, 0x00);
    const Bytes frame = EncodeRequest(CMD_WRITE_NET, payload);
    ASSERT_EQ(frame.size(), 311u);
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 4), Hex("AA 01 33 04"));
    EXPECT_EQ(frame.back(), 0x04);
}

TEST(ParseFrame, AcceptsAReplyWhoseLastByteSumsBytesThreeToTheOneBeforeIt) {
    const Bytes reply = Hex("55 00 08 04 02 00 00 12 34 56 01 A3");
    const Guarded guarded(reply);
    EXPECT_TRUE(ParseFrame(guarded.span(), LEAD_REPLY).has_value());
    // The same intact bytes are refused when the caller expects a request, so a right checksum
    // doesn't make up for the wrong direction.
    EXPECT_FALSE(ParseFrame(guarded.span(), LEAD_REQUEST).has_value());
}

TEST(ParseFrame, RefusesWrongLeadBadChecksumAndShortDatagrams) {
    struct Case {
        const char* what;
        Bytes datagram;
    };
    // The rows with a request lead and an unknown lead carry a right checksum, so the lead alone
    // has to refuse them. The first row has the right lead and is off only in its last byte, where
    // A3 would match.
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
        EXPECT_FALSE(ParseFrame(guarded.span(), LEAD_REPLY).has_value());
    }
}

TEST(ParseFrame, AcceptsTheShortestFiveByteReply) {
    // Five bytes are lead, two of length, command and checksum. With no payload the sum is just
    // the command, so 02 appears twice.
    const Guarded guarded(Hex("55 00 01 02 02"));
    EXPECT_TRUE(ParseFrame(guarded.span(), LEAD_REPLY).has_value());
}

TEST(ParseFrame, LocatesTheChecksumByTheDatagramSizeNotTheLengthField) {
    // Length fields of 0 and 0xFFFF disagree with the size; the envelope is still right.
    EXPECT_TRUE(ParseFrame(Guarded(Hex("55 00 00 04 02 00 00 12 34 56 01 A3")).span(), LEAD_REPLY));
    // The checksum stays A3 whatever the length field holds, because the sum begins at byte three,
    // after it.
    EXPECT_TRUE(ParseFrame(Guarded(Hex("55 FF FF 04 02 00 00 12 34 56 01 A3")).span(), LEAD_REPLY));
}

TEST(ParseFrame, ChecksNoByteAfterTheDatagram) {
    // Cut before the checksum: the byte that would match lies outside the span.
    const Guarded guarded(Hex("55 00 08 04 02 00 00 12 34 56 01 A3"));
    // In the first 11 bytes the last one, 01, is taken as the checksum, while the bytes from the
    // command up to it sum to A2. Reading one byte further would find the A3 that belongs to the
    // full frame.
    EXPECT_FALSE(ParseFrame(guarded.first(11), LEAD_REPLY).has_value());
}

TEST(ParseFrame, ReadsTheLengthFieldFromBytesOneAndTwoHighByteFirst) {
    // The high byte counts 256: 01 33 is 256 + 51 = 307. None of these lengths fits the short
    // frame built around it, and each must still come back as it was sent.
    const std::pair<const char*, uint16_t> cases[] = {
        {"55 01 33 03", 307},
        {"55 00 15 09", 0x15},
        {"55 00 00 09", 0},
        {"55 FF 01 09", 0xFF01},
    };
    for (const auto& [head, lengthField] : cases) {
        SCOPED_TRACE(head);
        const Guarded frame(test::WithChecksum(Concat({Hex(head), Hex("00")})));
        const auto parsed = ParseFrame(frame.span(), LEAD_REPLY);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->lengthField, lengthField);
    }
}

TEST(FrameView, SplitsTheDatagramIntoCommandPayloadMacAndData) {
    const Mac mac{0x02, 0x00, 0x00, 0x12, 0x34, 0x56};
    struct Case {
        const char* what;
        Bytes payload;
        std::optional<Mac> mac;
        Bytes data;
    };
    // The MAC is the first six payload bytes and the data is what follows. With five bytes there
    // is neither a MAC nor data, though the payload itself still holds them, so callers have to
    // check the optional before they use it.
    const Case cases[] = {
        {"no payload", {}, std::nullopt, {}},
        {"five payload bytes: one short of a MAC", Hex("02 00 00 12 34"), std::nullopt, {}},
        {"exactly a MAC", Hex("02 00 00 12 34 56"), mac, {}},
        {"a MAC and one data byte", Hex("02 00 00 12 34 56 01"), mac, Hex("01")},
        {"a MAC and three data bytes", Hex("02 00 00 12 34 56 01 77 88"), mac, Hex("01 77 88")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A length field unlike the payload's shows it is not what splits the frame.
        const Guarded datagram(
            test::FrameWithLength(LEAD_REQUEST, 0x0100, CMD_WRITE_NET, c.payload));
        const auto frame = ParseFrame(datagram.span(), LEAD_REQUEST);
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(frame->command, CMD_WRITE_NET);
        EXPECT_EQ(frame->lengthField, 0x0100);
        // Every span lies inside the datagram, the checksum outside the payload.
        EXPECT_EQ(frame->datagram.data(), datagram.span().data());
        EXPECT_EQ(frame->datagram.size(), datagram.span().size());
        // The pointers are compared as well as the bytes, since a view into the datagram must not
        // be a copy. That also means a FrameView can be used only while the datagram's memory
        // lives.
        EXPECT_EQ(frame->payload.data(), datagram.span().data() + 4);
        EXPECT_EQ(Bytes(frame->payload.begin(), frame->payload.end()), c.payload);
        EXPECT_EQ(frame->mac(), c.mac);
        const auto data = frame->data();
        EXPECT_EQ(Bytes(data.begin(), data.end()), c.data);
        // Where the data starts matters only when there is some. It then lies after the 4 bytes of
        // head and the 6 of the MAC.
        if (!data.empty()) {
            EXPECT_EQ(data.data(), datagram.span().data() + FRAME_DATA_OFFSET);
        }
    }
}

} // namespace
} // namespace velqor

namespace velqor {
namespace {

TEST(CommandTable, FindsEveryCatalogueCodeWithItsNameAndNothingElse) {
    struct Case {
        uint8_t code;
        const char* name;
        bool addressesModule;
        bool replyDecoded;
    };
    // Only search goes without a module's MAC, and only factory-reset and write-mac have replies
    // that aren't decoded. A new command needs a row here, or the size check fails.
    const Case cases[] = {
        {CMD_SEARCH, "search", false, true},
        {CMD_READ_NET, "read-net", true, true},
        {CMD_WRITE_NET, "write-net", true, true},
        {CMD_FACTORY_RESET, "factory-reset", true, false},
        {CMD_DEVICE_PARAMS, "device-params", true, true},
        {CMD_WRITE_MAC, "write-mac", true, false},
    };
    // As many entries as rows, each found by its code: the codes are distinct too.
    ASSERT_EQ(COMMANDS.size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandInfo* command = FindCommand(c.code);
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->code, c.code);
        EXPECT_EQ(command->name, c.name);
        EXPECT_EQ(command->addressesModule, c.addressesModule);
        EXPECT_EQ(command->replyDecoded, c.replyDecoded);
        EXPECT_EQ(CommandName(c.code), c.name);
    }
    // For a code outside the table FindCommand gives null, so its result has to be checked before
    // use, while CommandName still gives a printable name.
    for (uint8_t code : {0x00, 0x01, 0x05, 0x07, 0x08, 0x0A, 0x10, 0xFF}) {
        SCOPED_TRACE(int(code));
        EXPECT_EQ(FindCommand(code), nullptr);
        EXPECT_EQ(CommandName(code), "unknown");
    }
}

} // namespace
} // namespace velqor
