// Every kind of datagram the configuration port may bring, and what decoding
// makes of it: which reply, or dropped.

#include "Samples.h"
#include "TestBytes.h"

#include "ConfigFrame.h"
#include "Reply.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

namespace velqor {
namespace {

using namespace test;

// DecodeReply is not told which module is selected. This MAC and kOther serve to show that the
// decoder reports the sender and does not filter by it.
const Mac kSelected{0x02, 0x00, 0x00, 0x12, 0x34, 0x56};
const Mac kOther{0x0A, 0x1B, 0x2C, 0x00, 0x00, 0x01};

// One line per reply: its kind and what it carries.
std::string Describe(const std::optional<Reply>& reply) {
    // No reply gives an empty string, the same as Case::decoded for a dropped row. Each kind of
    // reply gives at least its own word, so the two cannot be confused.
    if (!reply)
        return {};
    // Visits with one generic lambda. The branches have to be if constexpr, because each
    // alternative has different members and a plain if would compile all of them for every type.
    return std::visit(
        [](const auto& r) -> std::string {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, DeviceEntry>) {
                return "search " + r.addressText + " " + MacListText(r.mac) + " " +
                       std::to_string(r.firmwareVersion) + " " + r.name;
            } else if constexpr (std::is_same_v<R, ReadNetReply>) {
                return "readNet " + MacListText(r.mac);
            } else if constexpr (std::is_same_v<R, WriteNetResult>) {
                return "writeNetResult " + MacListText(r.mac) + " " + std::to_string(r.status);
            } else if constexpr (std::is_same_v<R, DeviceParamReply>) {
                // An acknowledgement is described without ids, so this text does not show whether
                // its element list is empty.
                if (r.kind == DeviceParamReplyKind::WriteAcknowledged)
                    return "deviceParam WriteAcknowledged " + MacListText(r.mac);
                // Joins the ids with commas and no spaces, in the order they were decoded: the
                // first adds "248", the second ",42", giving "248,42".
                std::string ids;
                for (const ParamElement& e : r.elements)
                    ids += (ids.empty() ? "" : ",") + std::to_string(e.id);
                return "deviceParam ReadCompleted " + MacListText(r.mac) + " " + ids;
            } else {
                // Takes whatever alternative is left. A new alternative without a command member
                // stops the build here instead of being described wrongly.
                return "unhandled " + std::to_string(r.command);
            }
        },
        *reply);
}

// Gives a record of 299 bytes, so the read-net frame around it is 310 bytes long and must be
// dropped.
Bytes ShortRecord() {
    Bytes record = PatternRecord();
    record.pop_back();
    return record;
}

// 192.168.0.9, MAC 00112233AABB, firmware 258, name "Lab".
Bytes SearchReply(const char* lengthField = "00 17") {
    // The length field is passed as hex text so that a row can put in FF FF. WithChecksum runs
    // last, over the finished frame, so such a row differs from the normal one only in its length
    // field.
    return WithChecksum(Concat({Hex("55"), Hex(lengthField),
                                Hex("02 00 00 00 00 09 00 A8 C0 00 11 22 33 AA BB 02 01 00 00 "
                                    "4C 61 62 00")}));
}

// One datagram and the text Describe must give for it. The expected text includes the sender's
// MAC, except for unhandled replies, which carry only the command.
struct Case {
    const char* what;
    Bytes datagram;
    std::string decoded; // empty: dropped
};

std::vector<Case> Cases() {
    const Bytes readBlock = Hex(READ_REPLY_EXAMPLE_BLOCK);
    // Left empty on purpose: it equals what Describe returns when there is no reply.
    const std::string dropped;
    Bytes badSearch = SearchReply();
    badSearch.back() ^= 0x01;
    Bytes badDeviceParams = DeviceParamReplyFrame(0x15, kSelected, readBlock);
    // The sum is computed as int and cast back, so a checksum of 255 would become 0 and still be
    // wrong.
    badDeviceParams.back() = static_cast<uint8_t>(badDeviceParams.back() + 1);
    Bytes requestLeadReadNet = ReadNetReplyFrame(kSelected, PatternRecord());
    // Only the lead changes. It is not part of the checksum, so the frame stays valid in every
    // other respect.
    requestLeadReadNet[0] = LEAD_REQUEST;

    // Two kinds of failure are kept apart. Wrong leads, bad checksums and frames too short for
    // their command are dropped, while an unknown command, or a device-param block that cannot be
    // read, still decodes as "unhandled" with its command number. For command 9 a length field of
    // 9 leaves 2 block bytes, one fewer than the shortest acknowledgement, and gives "unhandled
    // 9"; a length field of 0 is dropped.
    return {
        {"empty", {}, dropped},
        {"one byte", Hex("55"), dropped},
        {"two bytes", Hex("55 00"), dropped},
        {"three bytes", Hex("55 00 01"), dropped},
        {"four bytes whose checksum would match", Hex("55 00 01 00"), dropped},
        {"our own search request", Hex("AA 00 01 02 02"), dropped},
        {"read-net frame with the request lead", requestLeadReadNet, dropped},
        {"unknown lead", Hex("00 00 01 02 02"), dropped},

        {"search reply", SearchReply(), "search 192.168.0.9 00112233AABB 258 Lab"},
        {"search reply with a wrong length field", SearchReply("FF FF"),
         "search 192.168.0.9 00112233AABB 258 Lab"},
        {"search reply with a bad checksum", badSearch, dropped},
        {"search reply of 21 bytes",
         WithChecksum(Hex("55 00 10 02 00 00 00 00 09 00 A8 C0 00 11 22 33 AA BB 02 01")), dropped},

        {"read-net reply for the selected module", ReadNetReplyFrame(kSelected, PatternRecord()),
         "readNet 020000123456"},
        {"read-net reply with length field 0", ReadNetReplyFrame(kSelected, PatternRecord(), 0),
         "readNet 020000123456"},
        // Which module's record is taken is decided above the decoder.
        {"read-net reply for another module", ReadNetReplyFrame(kOther, PatternRecord()),
         "readNet 0A1B2C000001"},
        {"read-net reply of 310 bytes", ReadNetReplyFrame(kSelected, ShortRecord()), dropped},
        {"read-net reply of 5 bytes", Hex("55 00 01 03 03"), dropped},

        {"write-net result taken", Hex("55 00 08 04 02 00 00 12 34 56 01 A3"),
         "writeNetResult 020000123456 1"},
        {"write-net result with a bad checksum", Hex("55 00 08 04 02 00 00 12 34 56 01 A4"),
         dropped},
        {"write-net result from another module",
         WithChecksum(Hex("55 00 08 04 0A 1B 2C 00 00 01 01")), "writeNetResult 0A1B2C000001 1"},
        {"write-net result refused with 0", Hex("55 00 08 04 02 00 00 12 34 56 00 A2"),
         "writeNetResult 020000123456 0"},
        {"write-net result refused with 2", Hex("55 00 08 04 02 00 00 12 34 56 02 A4"),
         "writeNetResult 020000123456 2"},
        {"write-net result with length field 0", Hex("55 00 00 04 02 00 00 12 34 56 01 A3"),
         "writeNetResult 020000123456 1"},
        {"write-net result of 10 bytes", WithChecksum(Hex("55 00 06 04 02 00 00 12 34")), dropped},

        {"factory reset reply", Hex("55 00 07 06 02 00 00 12 34 56 A4"), "unhandled 6"},
        {"write-MAC reply", WithChecksum(Hex("55 00 07 0F 02 00 00 12 34 56")), "unhandled 15"},
        {"unknown command 0x07", WithChecksum(Hex("55 00 02 07 99")), "unhandled 7"},
        {"unknown command 0x00, five bytes", Hex("55 00 01 00 00"), "unhandled 0"},
        {"unknown command 0xFF", WithChecksum(Hex("55 00 01 FF")), "unhandled 255"},

        {"device-param read reply", Hex(READ_REPLY_EXAMPLE),
         "deviceParam ReadCompleted 0A1B2C000001 248,42"},
        {"device-param read reply from the selected module",
         DeviceParamReplyFrame(0x15, kSelected, readBlock),
         "deviceParam ReadCompleted 020000123456 248,42"},
        {"shortest write acknowledgement", Hex(WRITE_ACK_EXAMPLE),
         "deviceParam WriteAcknowledged 0A1B2C000001"},
        {"acknowledgement of only the word", DeviceParamReplyFrame(9, kOther, Hex("02 80")),
         "unhandled 9"},
        {"device-param reply with length field 0", DeviceParamReplyFrame(0, kOther, readBlock),
         dropped},
        {"device-param reply with length field 3", DeviceParamReplyFrame(3, kOther, readBlock),
         "unhandled 9"},
        {"device-param block cutting its second element",
         DeviceParamReplyFrame(0x11, kOther, readBlock), "unhandled 9"},
        {"device-param block reaching the checksum", DeviceParamReplyFrame(0x16, kOther, readBlock),
         "unhandled 9"},
        {"device-param reply with a bad checksum", badDeviceParams, dropped},
    };
}

// The trace names the row and prints its bytes, since the decoded text alone would not tell which
// datagram failed.
TEST(ReplyRouting, EachDatagramDecodesAsItsReplyOrIsDropped) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(std::string(c.what) + ": " + test::HexText(c.datagram));
        const Guarded datagram(c.datagram);
        // Both sides are plain text, so a failure shows directly which kind or value differs. The
        // contents of a read-net record are not in that text and are checked by the next test.
        EXPECT_EQ(Describe(DecodeReply(datagram.span())), c.decoded);
    }
}

// The table sees only the MAC of a read-net reply; this compares its record byte for byte with the
// pattern after the address terminators have been set.
TEST(ReplyRouting, AReadNetReplyCarriesTheRecordWithEveryAddressTerminated) {
    const Guarded reply(ReadNetReplyFrame(kSelected, PatternRecord()));
    const auto decoded = DecodeReply(reply.span());
    // Tests for a value before looking at the alternative, as *decoded on an empty optional is
    // undefined. ASSERT leaves the test here, so std::get below cannot throw.
    ASSERT_TRUE(decoded && std::holds_alternative<ReadNetReply>(*decoded));
    EXPECT_EQ(std::get<ReadNetReply>(*decoded).record, TerminatedPatternRecord());
}

// Decoding returns a list of elements and touches no store; ApplyParamElements writes them in a
// second step. This runs both steps on the example reply.
TEST(ReplyRouting, ACompletedReadSetsOnlyTheValuesItCarries) {
    const Guarded reply(Hex(READ_REPLY_EXAMPLE));
    const auto decoded = DecodeReply(reply.span());
    ASSERT_TRUE(decoded && std::holds_alternative<DeviceParamReply>(*decoded));

    // The sentinel values make untouched fields checkable: the expected store is the same sentinel
    // store with just the example's values put in.
    DeviceParamStore store = SentinelStore();
    ApplyParamElements(std::get<DeviceParamReply>(*decoded).elements, store);
    EXPECT_EQ(store, WithReadReplyExample(SentinelStore()));
}

TEST(ReplyRouting, ReadNetReplyCutShortIsDroppedThoughItsTailIsStillInMemory) {
    // The whole reply lies in the buffer; only 310 bytes of it were received. The
    // 310th byte is made the checksum of what precedes it, so only the size can drop it.
    Bytes full = ReadNetReplyFrame(kSelected, PatternRecord());
    // Overwrites the last record byte, index 309, with the checksum of bytes 0 to 308. Without
    // this the shortened datagram could be dropped for a bad checksum, and the test would not
    // prove that the size is checked.
    full[309] = test::ChecksumOf(Bytes(full.begin(), full.begin() + 309));
    const Guarded datagram(full);
    EXPECT_FALSE(DecodeReply(datagram.first(310)));
}

} // namespace
} // namespace velqor
