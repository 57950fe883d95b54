/*
 * Compares encoded search and read requests byte for byte with written-out frames, and passes
 * built replies through the envelope check into the search decoder. SearchReply lays out a
 * datagram from its parts and Decode gives back an entry or nothing, so a case can vary one part
 * and look at the field it reaches. The later tests take the limits: where the name stops, the
 * smallest size that still gives an entry, and the bytes that do not affect it.
 */
#include "FrameChecks.h"
#include "TestBytes.h"

#include "ConfigFrame.h"
#include "Discovery.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>

namespace velqor {
namespace {

using namespace test;

// A search reply: envelope, four unread bytes, the address (last octet first), the
// MAC, the firmware version (low byte first), two unread bytes, then the name bytes
// as given, and the checksum.
Bytes SearchReply(const Bytes& address, const Bytes& mac, const Bytes& firmware, const Bytes& name,
                  const Bytes& unread4 = Hex("00 00 00 00"), const Bytes& unread2 = Hex("00 00"),
                  std::optional<uint16_t> lengthField = std::nullopt) {
    // This order fixes the offsets after the four bytes of lead, length and command: unread bytes
    // from 4, address from 8, MAC from 12, firmware from 18, two more unread bytes from 20 and the
    // name from 22.
    const Bytes payload = Concat({unread4, address, mac, firmware, unread2, name});
    // The length counts the command byte as well as the payload, hence the 1 added. With the name
    // "Lab" and its zero byte the payload is 22 bytes, so the field holds 23 unless the caller
    // passes another value.
    return test::FrameWithLength(LEAD_REPLY,
                                 lengthField.value_or(static_cast<uint16_t>(payload.size() + 1)),
                                 CMD_SEARCH, payload);
}

// What the tool takes from a datagram: nothing unless its envelope is a reply's.
std::optional<DeviceEntry> Decode(std::span<const uint8_t> datagram) {
    return DecodeReplyDatagram(datagram, DecodeSearchReply);
}

// Length 1 counts the command alone, and the checksum equals the command because no payload
// follows it.
TEST(SearchRequest, IsTheFiveBytesAA00010202) {
    EXPECT_EQ(EncodeSearchRequest(), Hex("AA 00 01 02 02"));
}

TEST(ReadNetRequest, CarriesTheMacAndTheByteSumOfCommandAndMac) {
    struct Case {
        Mac mac;
        Bytes expected;
    };
    // In the first row 03 + 02 + 12 + 34 + 56 gives A1 in hex; the lead byte and the length stay
    // out of the sum.
    const Case cases[] = {
        {{0x02, 0x00, 0x00, 0x12, 0x34, 0x56}, Hex("AA 00 07 03 02 00 00 12 34 56 A1")},
        {{0x00, 0x11, 0x22, 0x33, 0xAA, 0xBB}, Hex("AA 00 07 03 00 11 22 33 AA BB CE")},
        {{0x0A, 0x1B, 0x2C, 0x00, 0x00, 0x01}, Hex("AA 00 07 03 0A 1B 2C 00 00 01 55")},
        // The sum wraps: 03 + 6 * FF = 0x5FD.
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, Hex("AA 00 07 03 FF FF FF FF FF FF FD")},
        // Nothing chosen yet: six zero bytes.
        {{}, Hex("AA 00 07 03 00 00 00 00 00 00 03")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test::HexText(c.expected));
        EXPECT_EQ(EncodeReadNetRequest(c.mac), c.expected);
    }
}

TEST(SearchReply, DecodesAddressMacFirmwareAndName) {
    struct Case {
        Bytes addressBytes;
        uint32_t address;
        const char* addressText;
        Bytes firmwareBytes;
        uint16_t firmware;
    };
    // Both fields come low byte first, so 02 01 is 0x0102 = 258, and 09 00 A8 C0 reads backwards
    // as 192.168.0.9.
    const Case cases[] = {
        {Hex("09 00 A8 C0"), 0xC0A80009, "192.168.0.9", Hex("02 01"), 258},
        {Hex("01 02 03 04"), 0x04030201, "4.3.2.1", Hex("65 00"), 101},
        {Hex("FF FF FF FF"), 0xFFFFFFFF, "255.255.255.255", Hex("FF FF"), 65535},
        {Hex("00 00 00 00"), 0x00000000, "0.0.0.0", Hex("00 00"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.addressText);
        // The count of 5 keeps the zero byte in the string; built from the literal alone it would
        // stop at "T-01".
        const Guarded reply(SearchReply(c.addressBytes, Hex("00 11 22 33 AA BB"), c.firmwareBytes,
                                        test::Text(std::string("T-01\0", 5))));
        const std::optional<DeviceEntry> entry = Decode(reply.span());
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->address, c.address);
        EXPECT_EQ(entry->addressText, c.addressText);
        EXPECT_EQ(entry->mac, (Mac{0x00, 0x11, 0x22, 0x33, 0xAA, 0xBB}));
        EXPECT_EQ(entry->firmwareVersion, c.firmware);
        EXPECT_EQ(entry->name, "T-01");
    }
}

TEST(SearchReply, NameIsCodePage936DecodedToUtf8) {
    const Guarded reply(SearchReply(Hex("09 00 A8 C0"), Hex("0A 1B 2C 00 00 01"), Hex("01 00"),
                                    Hex("CE C2 CA AA B6 C8 00")));
    const std::optional<DeviceEntry> entry = Decode(reply.span());
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->name, "温湿度");
}

TEST(SearchReply, NameEndsAtItsFirstZeroByte) {
    const Guarded reply(SearchReply(Hex("09 00 A8 C0"), Hex("0A 1B 2C 00 00 01"), Hex("01 00"),
                                    Hex("41 42 00 43 44 00")));
    const std::optional<DeviceEntry> entry = Decode(reply.span());
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->name, "AB");
}

TEST(SearchReply, NameWithoutZeroByteEndsBeforeTheChecksumByte) {
    // An unread byte is chosen so that the checksum is 'Q', a letter a name could
    // hold; the guards after it are 'A'.
    Bytes reply =
        SearchReply(Hex("09 00 A8 C0"), Hex("0A 1B 2C 00 00 01"), Hex("01 00"), test::Text("XY"));
    // Byte 4 is the first unread byte and counts towards the checksum, so moving it by the gap
    // between 'Q' and the present checksum moves the sum by the same amount, modulo 256.
    reply[4] = static_cast<uint8_t>(reply[4] + 'Q' - reply.back());
    reply.back() = 'Q';
    ASSERT_EQ(test::ChecksumOf(Bytes(reply.begin(), reply.end() - 1)), 'Q');

    const Guarded guarded(reply);
    const std::optional<DeviceEntry> entry = Decode(guarded.span());
    ASSERT_TRUE(entry.has_value());
    // Reading one byte too far would give "XYQ" here.
    EXPECT_EQ(entry->name, "XY");
}

// The sizes add up as 4 for lead, length and command, 4 unread, 4 address, 6 MAC, 2 firmware, 1
// unread and 1 checksum. The last byte is at offset 21, so the name's offset 22 is already the
// end.
TEST(SearchReply, ReplyOfExactly22BytesIsListedWithAnEmptyName) {
    // The checksum takes the place of the second unread byte; the name would start after it.
    const Bytes reply = SearchReply(Hex("09 00 A8 C0"), Hex("00 11 22 33 AA BB"), Hex("02 01"), {},
                                    Hex("00 00 00 00"), Hex("00"));
    ASSERT_EQ(reply.size(), 22u);
    const Guarded guarded(reply);
    const std::optional<DeviceEntry> entry = Decode(guarded.span());
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->addressText, "192.168.0.9");
    EXPECT_EQ(entry->mac, (Mac{0x00, 0x11, 0x22, 0x33, 0xAA, 0xBB}));
    EXPECT_EQ(entry->firmwareVersion, 258);
    EXPECT_EQ(entry->name, "");
}

TEST(SearchReply, SearchReplyShorterThan22BytesIsIgnored) {
    const Bytes full = SearchReply(Hex("09 00 A8 C0"), Hex("00 11 22 33 AA BB"), Hex("02 01"),
                                   test::Text(std::string("N\0", 2)));
    ASSERT_NO_FATAL_FAILURE(
        test::ExpectCutsRefused(full, test::SizesBelow(SEARCH_REPLY_MIN_SIZE), DecodeSearchReply));
    // 21 bytes whose own checksum is right.
    const Bytes shortReply = SearchReply(Hex("09 00 A8 C0"), Hex("00 11 22 33 AA BB"), Hex("02 01"),
                                         {}, Hex("00 00 00 00"), {});
    ASSERT_EQ(shortReply.size(), 21u);
    const auto frame = ParseFrame(Guarded(shortReply).span(), LEAD_REPLY);
    ASSERT_TRUE(frame.has_value());
    // The envelope was accepted above, so this refusal comes from the decoder's own size limit.
    EXPECT_FALSE(DecodeSearchReply(*frame).has_value());
}

TEST(SearchReply, LengthFieldAndUnreadBytesDoNotChangeTheEntry) {
    const Bytes name = test::Text(std::string("Lab\0", 4));
    const std::optional<DeviceEntry> plain = Decode(
        Guarded(SearchReply(Hex("09 00 A8 C0"), Hex("0A 1B 2C 00 00 01"), Hex("02 01"), name))
            .span());
    ASSERT_TRUE(plain.has_value());
    // The plain reply carries 23 in this field. Values far below and far above it must give the
    // same entry.
    for (uint16_t lengthField : {uint16_t{0x0000}, uint16_t{0x0001}, uint16_t{0xFFFE}}) {
        SCOPED_TRACE(lengthField);
        const Guarded other(SearchReply(Hex("09 00 A8 C0"), Hex("0A 1B 2C 00 00 01"), Hex("02 01"),
                                        name, Hex("DE AD BE EF"), Hex("CA FE"), lengthField));
        const std::optional<DeviceEntry> entry = Decode(other.span());
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(*entry, *plain);
    }
}

} // namespace
} // namespace velqor
