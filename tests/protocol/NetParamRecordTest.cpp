/*
 * Tests the 300-byte parameter record and the frames that carry it to and from a module. The first
 * tests set and read fields directly in the record and its connection entries; the later ones
 * encode a record into a write request, decode one from a read reply, or do both in turn. In
 * either frame the record starts at byte 10, after lead, length, command and MAC, so a frame
 * offset is the record offset plus 10. Much of the checking is that bytes nobody changed survive
 * the trip, apart from the terminator forced into the end of each target address.
 */
#include "FrameChecks.h"
#include "Samples.h"
#include "TestBytes.h"

#include "ConfigFrame.h"
#include "NetParamRecord.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velqor {
namespace {

using namespace test;

const Mac kSelected{0x0A, 0x1B, 0x2C, 0x00, 0x00, 0x01};

// Gives a view of the text without copying it, so the text must outlive the span. A temporary
// string passed in a call lasts until that full expression ends, which is long enough for the
// calls here.
std::span<const uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// A known filler lets a test see which bytes a setter touched.
NetParamRecord FilledRecord(uint8_t value) {
    NetParamRecord record;
    record.bytes.fill(value);
    return record;
}

// What the tool takes from a datagram: nothing unless its envelope is a reply's.
std::optional<ReadNetReply> DecodeReadNet(std::span<const uint8_t> datagram) {
    return DecodeReplyDatagram(datagram, DecodeReadNetReply);
}

// The address lies at offsets 1 to 4, the gateway at 5 to 8 and the mask at 9 to 12, so the
// gateway comes before the mask.
TEST(NetParamRecord, AddressesAreStoredLastOctetFirst) {
    NetParamRecord record;
    record.setStaticIp(0xC0A80009);
    record.setGateway(0xC0A80001);
    record.setSubnetMask(0xFFFFFF00);
    EXPECT_EQ(Bytes(record.bytes.begin() + 1, record.bytes.begin() + 13),
              Hex("09 00 A8 C0 01 00 A8 C0 00 FF FF FF"));
    EXPECT_EQ(record.staticIp(), 0xC0A80009u);
    EXPECT_EQ(record.gateway(), 0xC0A80001u);
    EXPECT_EQ(record.subnetMask(), 0xFFFFFF00u);
}

TEST(NetParamRecord, ConnectionEntriesLie34BytesApartFromOffset20) {
    for (size_t k = 0; k < CONNECTION_COUNT; ++k) {
        SCOPED_TRACE(k);
        // The record is filled afresh for each entry, so a byte that is no longer 0xEE was changed
        // by this one call.
        NetParamRecord record = FilledRecord(0xEE);
        ConnectionEntry entry;
        entry.localPort = static_cast<uint16_t>(0x1200 + k);
        entry.targetPort = 0xABCD;
        entry.targetAddress.fill(static_cast<uint8_t>('a' + k));
        record.setConnection(k, entry);

        // Entry 3, for example, takes offsets 122 to 155. Eight entries end at 20 + 34 * 8 = 292,
        // where the work mode byte follows.
        const size_t start = 20 + 34 * k;
        for (size_t i = 0; i < NET_RECORD_SIZE; ++i) {
            if (i < start || i >= start + 34) {
                ASSERT_EQ(record.bytes[i], 0xEE) << "offset " << i;
            }
        }
        // Within an entry the local port comes first, then the target port, both low byte first,
        // then 30 address bytes at 4 to 33. For k = 3 the local port 0x1203 is stored as 03 12.
        EXPECT_EQ(record.bytes[start], static_cast<uint8_t>(k));
        EXPECT_EQ(record.bytes[start + 1], 0x12);
        EXPECT_EQ(record.bytes[start + 2], 0xCD);
        EXPECT_EQ(record.bytes[start + 3], 0xAB);
        EXPECT_EQ(record.bytes[start + 4], 'a' + k);
        EXPECT_EQ(record.bytes[start + 33], 'a' + k);
        EXPECT_EQ(record.connection(k), entry);
    }
}

TEST(NetParamRecord, StaticIpIsBitSevenOfTheIpMode) {
    // 0xFF against 0x7F shows that the lower seven bits do not decide. The mode byte is still
    // stored whole.
    const std::pair<uint8_t, bool> cases[] = {{0x80, true},  {0x81, true},  {0xFF, true},
                                              {0x00, false}, {0x7F, false}, {0x01, false}};
    for (const auto& [mode, isStatic] : cases) {
        SCOPED_TRACE(static_cast<int>(mode));
        NetParamRecord record;
        record.setIpMode(mode);
        EXPECT_EQ(record.bytes[0], mode);
        EXPECT_EQ(record.isStaticIp(), isStatic);
    }
}

TEST(TargetAddress, TwentyNineBytesOfTextFitWithTheTerminatorInTheLastByte) {
    ConnectionEntry entry;
    // With the field full of 'z', the zero expected at index 29 must have been written by the
    // call.
    entry.targetAddress.fill('z');
    const std::string text(29, 'h');
    ASSERT_TRUE(SetTargetAddressText(entry, AsBytes(text)));
    EXPECT_EQ(entry.targetAddress[28], 'h');
    EXPECT_EQ(entry.targetAddress[29], 0);
    const std::span<const uint8_t> read = TargetAddressText(entry);
    EXPECT_EQ(std::string(read.begin(), read.end()), text);
}

TEST(TargetAddress, ThirtyBytesOfTextAreRefusedAndChangeNothing) {
    ConnectionEntry entry;
    ASSERT_TRUE(SetTargetAddressText(entry, AsBytes("10.0.0.1")));
    // The copy holds the whole entry, so a refusal that had already written part of the text would
    // show.
    const ConnectionEntry before = entry;
    EXPECT_FALSE(SetTargetAddressText(entry, AsBytes(std::string(30, 'h'))));
    EXPECT_EQ(entry, before);
}

TEST(TargetAddress, ShorterTextKeepsTheBytesAfterItsTerminator) {
    ConnectionEntry entry;
    entry.targetAddress.fill('z');
    ASSERT_TRUE(SetTargetAddressText(entry, AsBytes("10.0.0.2")));
    EXPECT_EQ(entry.targetAddress[8], 0);
    for (size_t i = 9; i < TARGET_ADDRESS_FIELD; ++i)
        EXPECT_EQ(entry.targetAddress[i], 'z') << "byte " << i;
    const std::span<const uint8_t> read = TargetAddressText(entry);
    EXPECT_EQ(std::string(read.begin(), read.end()), "10.0.0.2");

    ASSERT_TRUE(SetTargetAddressText(entry, {}));
    EXPECT_EQ(entry.targetAddress[0], 0);
    EXPECT_EQ(entry.targetAddress[1], '0');
    EXPECT_TRUE(TargetAddressText(entry).empty());
}

TEST(TargetAddress, TypedTextIsTakenOnlyWhenTheFieldHoldsItWhole) {
    const struct {
        std::string text;
        std::optional<size_t> bytes; // code page 936 bytes taken, or refused
    } cases[] = {
        {"192.168.0.166", 13},
        {"", 0},
        {std::string(29, 'a'), 29},
        {std::string(30, 'a'), std::nullopt},
        // Fourteen CJK characters and a letter are 29 bytes; fifteen are 30.
        {"温温温温温温温温温温温温温温a", 29},
        {"温温温温温温温温温温温温温温温", std::nullopt},
        {"plc\xF0\x9F\x98\x80", std::nullopt},  // an emoji has no code page 936 form
        {std::string("a\0b", 3), std::nullopt}, // a zero byte would end the text early
    };
    for (const auto& c : cases) {
        const auto bytes = TargetAddressBytes(c.text);
        // Both sides must agree on whether there is a value before either is read below.
        ASSERT_EQ(bytes.has_value(), c.bytes.has_value()) << c.text;
        if (bytes) {
            EXPECT_EQ(bytes->size(), *c.bytes) << c.text;
        }
    }
    // The two characters take two bytes each in code page 936, and no terminator is added.
    EXPECT_EQ(TargetAddressBytes("主机"), (std::vector<uint8_t>{0xD6, 0xF7, 0xBB, 0xFA}));
    EXPECT_EQ(TargetAddressBytes("10.0.0.1"),
              (std::vector<uint8_t>{'1', '0', '.', '0', '.', '0', '.', '1'}));
}

TEST(WriteNetRequest, StartUpValuesGiveTheWorkedExampleWithChecksum40) {
    const Bytes expected = WriteNetExampleFrame();
    ASSERT_EQ(expected.size(), NET_FRAME_SIZE);
    // The tail from frame byte 300 is the last two address bytes, the work mode 0x53 at 302, seven
    // carried bytes at 303 to 309 and the checksum at 310.
    ASSERT_EQ(Bytes(expected.begin() + 300, expected.end()),
              Hex("00 00 53 00 00 00 00 00 00 00 40"));

    const Bytes frame = EncodeWriteNetRequest(StartUpRecord(), kSelected);
    ASSERT_EQ(frame.size(), NET_FRAME_SIZE);
    // Comparing the hex text makes a mismatch readable as bytes.
    EXPECT_EQ(test::HexText(frame), test::HexText(expected));
    EXPECT_EQ(frame[310], 0x40);
}

TEST(WriteNetRequest, BeforeAnyChoiceCarriesSixZeroMacBytes) {
    const Bytes frame = EncodeWriteNetRequest(NetParamRecord{}, {});
    ASSERT_EQ(frame.size(), NET_FRAME_SIZE);
    // Length 01 33 is 307: the command, six MAC bytes and 300 record bytes.
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 10), Hex("AA 01 33 04 00 00 00 00 00 00"));
    for (size_t i = 10; i < 310; ++i)
        ASSERT_EQ(frame[i], 0) << "byte " << i;
    // With the MAC and the record all zero, the sum is the command byte alone.
    EXPECT_EQ(frame[310], 0x04);
}

TEST(ReadNetReply, GivesTheSendersMacAndTheRecordWithEveryAddressTerminated) {
    const Guarded reply(ReadNetReplyFrame(kSelected, PatternRecord()));
    const std::optional<ReadNetReply> decoded = DecodeReadNet(reply.span());
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->mac, kSelected);
    // The expected record differs from the one sent because decoding puts a zero at the end of
    // each target address.
    const NetParamRecord expected = TerminatedPatternRecord();
    for (size_t i = 0; i < NET_RECORD_SIZE; ++i)
        ASSERT_EQ(decoded->record.bytes[i], expected.bytes[i]) << "record offset " << i;
}

TEST(ReadNetReply, FieldsLieWhereTheWorkedExamplePutsThem) {
    const Bytes written = EncodeWriteNetRequest(StartUpRecord(), kSelected);
    // The record is what remains of the 311-byte request without its first 10 bytes and its
    // checksum, 311 - 11 = 300 bytes.
    const Guarded reply(
        ReadNetReplyFrame(kSelected, Bytes(written.begin() + 10, written.end() - 1)));
    const auto decoded = DecodeReadNet(reply.span());
    ASSERT_TRUE(decoded.has_value());
    const NetParamRecord& record = decoded->record;
    EXPECT_EQ(record.ipMode(), 0x80);
    EXPECT_TRUE(record.isStaticIp());
    EXPECT_EQ(record.staticIp(), 0xC0A80009u);
    EXPECT_EQ(record.subnetMask(), 0xFFFFFF00u);
    EXPECT_EQ(record.gateway(), 0xC0A80001u);
    EXPECT_EQ(record.maxConnections(), 8);
    EXPECT_EQ(record.workMode(), WORK_MODE_SERVER);
    for (size_t k = 0; k < CONNECTION_COUNT; ++k) {
        SCOPED_TRACE(k);
        const ConnectionEntry entry = record.connection(k);
        // Both ports of an entry count up from 2000, so entries read in the wrong order would be
        // noticed.
        EXPECT_EQ(entry.localPort, 2000 + k);
        EXPECT_EQ(entry.targetPort, 2000 + k);
        const std::span<const uint8_t> text = TargetAddressText(entry);
        EXPECT_EQ(std::string(text.begin(), text.end()), "192.168.0.166");
    }
}

// Whether the reply is for the chosen module is decided above the decoder: the
// decoder gives whichever MAC sent it.
TEST(ReadNetReply, ReplyForAMacDifferingInAnyOneByteCarriesThatMac) {
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // Starting again from the selected MAC keeps the difference to one byte; for i = 0 the
        // first octet goes from 0A to 0B.
        Mac other = kSelected;
        other[i] ^= 0x01;
        const auto decoded =
            DecodeReadNet(Guarded(ReadNetReplyFrame(other, PatternRecord())).span());
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->mac, other);
    }
}

TEST(ReadNetReply, ReplyShorterThan311BytesIsDropped) {
    const Bytes full = ReadNetReplyFrame(kSelected, PatternRecord());
    // The smallest whole reply is 4 + 6 + 300 + 1 = 311 bytes, so the cut at 310 is one byte
    // short. The macro ends the test on a fatal failure inside the helper, before the checks below
    // run.
    ASSERT_NO_FATAL_FAILURE(
        test::ExpectCutsRefused(full, {0, 5, 10, 11, 309, 310}, DecodeReadNetReply));
    // A 310-byte reply whose own checksum is right.
    Bytes shortRecord = PatternRecord();
    shortRecord.pop_back();
    const Guarded shortReply(ReadNetReplyFrame(kSelected, shortRecord));
    ASSERT_EQ(shortReply.span().size(), 310u);
    const auto frame = ParseFrame(shortReply.span(), LEAD_REPLY);
    // The envelope has to be accepted here, so that the refusal below can be put down to the
    // decoder's size limit.
    ASSERT_TRUE(frame.has_value());
    EXPECT_FALSE(DecodeReadNetReply(*frame).has_value());
}

TEST(ReadNetReply, LengthFieldIsNotExamined) {
    // The true value would be 0x0133; zero, a value too small and the largest one must decode
    // alike.
    for (uint16_t lengthField : {uint16_t{0}, uint16_t{7}, uint16_t{0xFFFF}}) {
        SCOPED_TRACE(lengthField);
        const Guarded reply(ReadNetReplyFrame(kSelected, PatternRecord(), lengthField));
        const auto decoded = DecodeReadNet(reply.span());
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->record.bytes[0], PatternRecord()[0]);
    }
}

TEST(ReadNetReply, LongerReplyStillTakesFrameBytesTenTo309) {
    const Bytes pattern = PatternRecord();
    // The three extra bytes lie at 310 to 312 and the checksum moves to 313. The record still ends
    // at 309, so its end must be counted from the front and not back from the checksum.
    Bytes longer = ReadNetReplyFrame(kSelected, Concat({pattern, Hex("11 22 33")}));
    ASSERT_EQ(longer.size(), 314u);
    const auto decoded = DecodeReadNet(Guarded(longer).span());
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->record.bytes[0], pattern[0]);
    EXPECT_EQ(decoded->record.bytes[299], pattern[299]);
}

TEST(ReadNetReply, ThirtyNonZeroAddressBytesKeepTwentyNineAndATerminatorOnTheWayBack) {
    Bytes pattern = PatternRecord();
    // Start of the address field in entry 3: 20 + 102 + 4 = 126 in the record, which is byte 136
    // of the frame.
    const size_t entry3 = 20 + 34 * 3 + 4;
    std::fill(pattern.begin() + entry3, pattern.begin() + entry3 + 30, 'x');
    const auto decoded = DecodeReadNet(Guarded(ReadNetReplyFrame(kSelected, pattern)).span());
    ASSERT_TRUE(decoded.has_value());
    const ConnectionEntry entry = decoded->record.connection(3);
    const std::span<const uint8_t> text = TargetAddressText(entry);
    EXPECT_EQ(std::string(text.begin(), text.end()), std::string(29, 'x'));

    const Bytes frame = EncodeWriteNetRequest(decoded->record, kSelected);
    ASSERT_EQ(frame.size(), NET_FRAME_SIZE);
    // Bytes 136 to 164 are the 29 kept characters. Byte 165 was 'x' in the reply and leaves as the
    // terminator.
    for (size_t i = 136; i < 165; ++i)
        EXPECT_EQ(frame[i], 'x') << "frame byte " << i;
    EXPECT_EQ(frame[165], 0);
}

TEST(ReadNetReply, DecodeThenEncodeReturnsEveryByteButTheForcedTerminators) {
    const Bytes pattern = PatternRecord();
    const auto decoded = DecodeReadNet(Guarded(ReadNetReplyFrame(kSelected, pattern)).span());
    ASSERT_TRUE(decoded.has_value());
    const Bytes frame = EncodeWriteNetRequest(decoded->record, decoded->mac);

    Bytes expected = Concat({Hex("AA 01 33 04"), MacBytes(kSelected), pattern});
    // The table holds record offsets, hence the 10 added. The zeros must be in place before the
    // checksum is made, because those bytes count towards it.
    for (size_t t : TARGET_ADDRESS_TERMINATORS)
        expected[10 + t] = 0;
    expected = test::WithChecksum(expected);
    EXPECT_EQ(test::HexText(frame), test::HexText(expected));
}

TEST(ReadNetReply, CarriedBytesComeBackBitForBitWhateverThePageChanged) {
    const Bytes pattern = PatternRecord();
    const Bytes reply = ReadNetReplyFrame(kSelected, pattern);
    const auto decoded = DecodeReadNet(Guarded(reply).span());
    ASSERT_TRUE(decoded.has_value());
    // Edits go into the decoded record, since a fresh one would lose the bytes that the module
    // sent and no setter covers.
    NetParamRecord record = decoded->record;

    // What a configure does: every shown field is overwritten.
    record.setIpMode(IP_MODE_DHCP);
    record.setStaticIp(0x0A000002);
    record.setSubnetMask(0xFF000000);
    record.setGateway(0x0A000001);
    record.setMaxConnections(0xFF);
    record.setWorkMode(WORK_MODE_CLIENT);
    for (size_t k = 0; k < CONNECTION_COUNT; ++k) {
        // The entry is read, changed and stored again, so the address bytes behind the new
        // terminator stay as they came.
        ConnectionEntry entry = record.connection(k);
        entry.localPort = 502;
        entry.targetPort = 503;
        ASSERT_TRUE(SetTargetAddressText(entry, AsBytes("10.0.0.2")));
        record.setConnection(k, entry);
    }

    const Bytes frame = EncodeWriteNetRequest(record, kSelected);
    ASSERT_EQ(frame.size(), NET_FRAME_SIZE);
    // Frame bytes 23 to 28 are record offsets 13 to 18, and 303 to 309 are offsets 293 to 299. The
    // accessors further down must show the same two ranges.
    EXPECT_EQ(Bytes(frame.begin() + 23, frame.begin() + 29),
              Bytes(reply.begin() + 23, reply.begin() + 29));
    EXPECT_EQ(Bytes(frame.begin() + 303, frame.begin() + 310),
              Bytes(reply.begin() + 303, reply.begin() + 310));
    EXPECT_EQ(Bytes(record.carriedA().begin(), record.carriedA().end()),
              Bytes(pattern.begin() + 13, pattern.begin() + 19));
    EXPECT_EQ(Bytes(record.carriedB().begin(), record.carriedB().end()),
              Bytes(pattern.begin() + 293, pattern.begin() + 300));
    // After each new terminator the bytes the module sent stay, but its 30th.
    for (size_t k = 0; k < CONNECTION_COUNT; ++k) {
        const size_t field = 10 + 20 + 34 * k + 4;
        EXPECT_EQ(frame[field + 8], 0) << "entry " << k;
        for (size_t i = 9; i < 29; ++i)
            EXPECT_EQ(frame[field + i], reply[field + i]) << "entry " << k << " byte " << i;
        EXPECT_EQ(frame[field + 29], 0) << "entry " << k;
    }
    // The edited single bytes, each at its record offset plus 10: IP mode at 0, maximum
    // connections at 19 and work mode at 292.
    EXPECT_EQ(frame[10], 0x00);
    EXPECT_EQ(frame[29], 0xFF);
    EXPECT_EQ(frame[302], 0x43);
    // The checksum must be that of the changed bytes, not the one that came with the reply.
    EXPECT_EQ(frame[310], test::ChecksumOf(Bytes(frame.begin(), frame.end() - 1)));
}

TEST(WriteNetResult, StatusIsByteTenAfterTheMac) {
    const Mac sender{0x02, 0x00, 0x00, 0x12, 0x34, 0x56};
    struct Case {
        const char* what;
        Bytes datagram;
        Mac mac;
        uint8_t status;
    };
    // The decoder passes the status on without judging it, so 0 and 2 still give a result. Bytes
    // after the status enter the checksum but are not read. In the last row 04 + FD is 0x101, so
    // the checksum 01 is also read as status 1.
    const Case cases[] = {
        {"taken", Hex("55 00 08 04 02 00 00 12 34 56 01 A3"), sender, 1},
        {"refused with 0", Hex("55 00 08 04 02 00 00 12 34 56 00 A2"), sender, 0},
        {"refused with 2", Hex("55 00 08 04 02 00 00 12 34 56 02 A4"), sender, 2},
        {"more bytes after the status", Hex("55 00 0A 04 02 00 00 12 34 56 01 77 88 A2"), sender,
         1},
        // Eleven bytes: the status is the checksum byte too.
        {"eleven bytes", Hex("55 00 07 04 FD 00 00 00 00 00 01"), {0xFD, 0, 0, 0, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Guarded datagram(c.datagram);
        const auto frame = ParseFrame(datagram.span(), LEAD_REPLY);
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(DecodeWriteNetResult(*frame), (WriteNetResult{c.mac, c.status}));
    }
}

TEST(WriteNetResult, ResultShorterThan11BytesIsDropped) {
    // This frame is 12 bytes, one above the minimum, so the sizes below 11 are cuts of a reply
    // that is itself complete.
    const Bytes full = Hex("55 00 08 04 02 00 00 12 34 56 01 A3");
    test::ExpectCutsRefused(full, test::SizesBelow(WRITE_NET_RESULT_MIN_SIZE),
                            DecodeWriteNetResult);
}

} // namespace
} // namespace velqor
