/*
 * Checks the module's half of the protocol against the tool's half. Requests built by the tool's
 * encoders go through the module's decoders, and replies built by the module's encoders go through
 * the tool's decoders. Literal byte strings pin the layout as well, since a round trip alone would
 * miss a mistake made alike on both sides. The frames here are a lead byte, a two-byte length with
 * the high byte first, a command, a payload and a checksum byte that is the low byte of the sum of
 * command and payload.
 */
#include "ModuleSide.h"
#include "ConfigFrame.h"
#include "DeviceParams.h"
#include "Discovery.h"
#include "ModuleCommands.h"
#include "NetParamRecord.h"
#include "ParamBlock.h"
#include "Reply.h"
#include "Text936.h"

#include "FrameChecks.h"
#include "Samples.h"
#include "TestBytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velqor {
namespace {

using test::Bytes;
using test::Hex;
using test::ReplyFrame;
using test::TerminatedPatternRecord;
using test::WriteExampleStore;

const Mac kMac{0x02, 0x00, 0x00, 0x12, 0x34, 0x56};
// The address inside the protocol example frames, which are compared byte for byte, so those tests
// cannot use kMac.
const Mac kExampleMac{0x0A, 0x1B, 0x2C, 0x00, 0x00, 0x01};

// The write block of the standard list for WriteExampleStore(), as a tool sends it.
const Bytes kWriteBlock = Hex(test::WRITE_EXAMPLE_BLOCK);

// --- Requests -------------------------------------------------------------

TEST(DecodeModuleRequest, decodesEveryRequestTheToolBuilds) {
    const NetParamRecord record = TerminatedPatternRecord();
    const Mac newMac{0x02, 0x00, 0x00, 0x12, 0x34, 0x57};
    const Bytes writeNet = EncodeWriteNetRequest(record, kMac);
    // A read request names identifiers only, so an empty store is enough.
    const Bytes readParams =
        EncodeDeviceParamRequest(kMac, PARAM_OP_READ, StandardDeviceParamList(), {});
    const Bytes writeParams = EncodeDeviceParamRequest(
        kMac, PARAM_OP_WRITE, StandardDeviceParamList(), WriteExampleStore());

    struct Case {
        const char* what;
        Bytes datagram;
        ModuleRequest expected;
    };
    // The expected fields are command, MAC, network record, new MAC and parameter block. Comparing
    // the whole request also proves that the fields of other commands stay empty. The slice from
    // 10 to the last byte drops lead, length and command (4 bytes), the MAC (6) and the checksum
    // (1).
    const std::vector<Case> cases = {
        {"search", EncodeSearchRequest(), {CMD_SEARCH, {}, {}, {}, {}}},
        {"read-net", EncodeReadNetRequest(kMac), {CMD_READ_NET, kMac, {}, {}, {}}},
        {"write-net", writeNet, {CMD_WRITE_NET, kMac, record, {}, {}}},
        {"reset", EncodeFactoryResetRequest(kMac), {CMD_FACTORY_RESET, kMac, {}, {}, {}}},
        {"write-mac", EncodeWriteMacRequest(kMac, newMac), {CMD_WRITE_MAC, kMac, {}, newMac, {}}},
        {"params read",
         readParams,
         {CMD_DEVICE_PARAMS, kMac, {}, {}, Bytes(readParams.begin() + 10, readParams.end() - 1)}},
        {"params write", writeParams, {CMD_DEVICE_PARAMS, kMac, {}, {}, kWriteBlock}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto request = DecodeModuleRequest(c.datagram);
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(*request, c.expected);
    }
}

TEST(DecodeModuleRequest, rejectsWhatIsNotAValidRequest) {
    Bytes badChecksum = EncodeReadNetRequest(kMac);
    // Flips one bit of the checksum and leaves the rest of the frame valid.
    badChecksum.back() ^= 0x01;
    // Four bytes are one short of the smallest frame: lead, two length bytes, command and
    // checksum. The 55 and AB frames have a right checksum, as command 02 alone sums to 02, so
    // only the lead byte is left to refuse them.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"four bytes", Hex("AA 00 01 02")},
        {"a reply with a right checksum", Hex("55 00 01 02 02")},
        {"bad checksum", badChecksum},
        {"lead 0xAB", Hex("AB 00 01 02 02")},
    };
    for (const auto& [what, datagram] : cases) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(DecodeModuleRequest(datagram).has_value());
    }
}

// These frames still decode: the command is reported and the missing part is an empty optional,
// which the caller has to check before use.
TEST(DecodeModuleRequest, leavesFieldsTheDatagramIsTooShortForEmpty) {
    // Addressed command without room for the MAC.
    auto shortRead = DecodeModuleRequest(test::Frame(LEAD_REQUEST, CMD_READ_NET, {1, 2, 3}));
    ASSERT_TRUE(shortRead);
    EXPECT_EQ(shortRead->command, CMD_READ_NET);
    EXPECT_FALSE(shortRead->mac);

    // A write-net frame that is not exactly 311 bytes carries no record.
    for (size_t payload : {NET_FRAME_SIZE - 6, NET_FRAME_SIZE - 4}) {
        // Framing adds 5 bytes, so payloads of 305 and 307 give frames of 310 and 312 bytes, one
        // on either side of the right size. The MAC fits in both and must still be decoded.
        Bytes body(payload, 0x11);
        std::copy(kMac.begin(), kMac.end(), body.begin());
        const auto request = DecodeModuleRequest(test::Frame(LEAD_REQUEST, CMD_WRITE_NET, body));
        ASSERT_TRUE(request);
        EXPECT_EQ(request->mac, kMac);
        EXPECT_FALSE(request->netRecord) << "frame of " << payload + 5 << " bytes";
    }

    // A MAC write without its new MAC.
    const auto macOnly = DecodeModuleRequest(
        test::Frame(LEAD_REQUEST, CMD_WRITE_MAC, Bytes(kMac.begin(), kMac.end())));
    ASSERT_TRUE(macOnly);
    EXPECT_EQ(macOnly->mac, kMac);
    EXPECT_FALSE(macOnly->newMac);

    // Unknown commands carry no MAC as far as a module knows.
    const auto unknown = DecodeModuleRequest(test::Frame(LEAD_REQUEST, 0x07, Bytes(8, 0x01)));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->command, 0x07);
    EXPECT_FALSE(unknown->mac);
}

TEST(DecodeModuleRequest, takesTheParamBlockByLengthFieldButNeverPastTheChecksum) {
    // The length field counts the command (1), the MAC (6) and the block, so the block is the
    // field less 7, cut at the checksum. A field of 10 leaves 3 bytes, and 0xFFFF yields no more
    // than the datagram holds.
    const Bytes frame =
        EncodeDeviceParamRequest(kMac, PARAM_OP_READ, StandardDeviceParamList(), {});
    const Bytes payload(frame.begin() + 4, frame.end() - 1);
    const Bytes whole(frame.begin() + 10, frame.end() - 1);
    const auto withLength = [&](uint16_t field) {
        return DecodeModuleRequest(
                   test::FrameWithLength(LEAD_REQUEST, field, CMD_DEVICE_PARAMS, payload))
            ->paramBlock;
    };
    EXPECT_EQ(withLength(36), whole);
    EXPECT_EQ(withLength(0xFFFF), whole);
    EXPECT_EQ(withLength(10), Bytes(whole.begin(), whole.begin() + 3));
    // 7 covers just command and MAC. 0 is smaller still and has to give an empty block too, not a
    // difference that wraps round to a huge size.
    EXPECT_TRUE(withLength(7).empty());
    EXPECT_TRUE(withLength(0).empty());
}

TEST(DecodeParamReadRequest, readsTheIdentifiersOfAReadBlock) {
    const Bytes frame =
        EncodeDeviceParamRequest(kMac, PARAM_OP_READ, StandardDeviceParamList(), {});
    const Bytes block(frame.begin() + 10, frame.end() - 1);
    const auto list = DecodeParamReadRequest(block);
    ASSERT_TRUE(list);
    EXPECT_THAT(list->items(), ::testing::ElementsAreArray(StandardDeviceParamList().items()));

    // A block starts with a two-byte operation word and a count byte. A count of 0 is a valid,
    // empty list, while a block that ends before the count is refused below.
    EXPECT_EQ(DecodeParamReadRequest(Hex("01 80 00"))->count, 0);
    // The count promises more identifiers than the block holds.
    EXPECT_FALSE(DecodeParamReadRequest(Bytes(block.begin(), block.end() - 1)));
    EXPECT_FALSE(DecodeParamReadRequest(kWriteBlock));
    EXPECT_FALSE(DecodeParamReadRequest(Hex("01 80")));

    // The count and the 150 two-byte identifiers agree, so the block is well formed. The list is
    // filled up to its capacity instead of being refused, and repeated identifiers are not merged.
    Bytes many{0x01, 0x80, 150};
    for (int i = 0; i < 150; ++i)
        many.insert(many.end(), {0x2A, 0x00});
    EXPECT_EQ(DecodeParamReadRequest(many)->count, PARAM_LIST_CAPACITY);
}

TEST(DecodeParamWriteRequest, decodesAWriteBlockAndNothingElse) {
    const auto values = DecodeParamWriteRequest(kWriteBlock);
    ASSERT_TRUE(values);
    EXPECT_THAT(ElementIds(*values),
                ::testing::ElementsAreArray(StandardDeviceParamList().items()));
    // Applying the elements to a fresh store shows that the values, not just the identifiers, came
    // through.
    DeviceParamStore store;
    ApplyParamElements(*values, store);
    EXPECT_EQ(store, WriteExampleStore());

    // One byte short, so the last element is incomplete.
    Bytes cut(kWriteBlock.begin(), kWriteBlock.end() - 1);
    cut[5] = 0x04; // still a float element
    DeviceParamStore changed = store;
    changed.tempUpper = 99.0f;
    Bytes other =
        EncodeDeviceParamRequest(kMac, PARAM_OP_WRITE, StandardDeviceParamList(), changed);
    // The elements stay whole and only the first byte of the operation word changes, so the
    // refusal has to come from the operation and not from the contents.
    Bytes otherBlock(other.begin() + 10, other.end() - 1);
    otherBlock[0] = 0x01; // same elements, read operation word

    EXPECT_FALSE(DecodeParamWriteRequest(cut));
    EXPECT_FALSE(DecodeParamWriteRequest(otherBlock));
    EXPECT_FALSE(DecodeParamWriteRequest(Hex("02 80")));
}

// --- Replies --------------------------------------------------------------

TEST(EncodeSearchReply, layoutIsByteForByteWhatTheListReads) {
    const std::vector<uint8_t> name{'T', '1'};
    // The address 0xC0A80009 goes out low byte first as 09 00 A8 C0, and version 258, which is
    // 0x0102, as 02 01 00 00. A zero byte ends the name. The length 0x16 is 22, for a frame of 26
    // bytes, and the sum from the command on is 0x3C6, which leaves the checksum C6.
    const Bytes reply =
        EncodeSearchReply(0xC0A80009, {0x00, 0x11, 0x22, 0x33, 0xAA, 0xBB}, 258, name);
    // "T1" is 54 31.
    EXPECT_EQ(reply, Hex("55 00 16 02 00 00 00 00 09 00 A8 C0 00 11 22 33 AA BB 02 01 00 00 "
                         "54 31 00 C6"));
    EXPECT_TRUE(ParseFrame(reply, LEAD_REPLY).has_value());

    const auto entry = DecodeSearchReply(ReplyFrame(reply));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->addressText, "192.168.0.9");
    EXPECT_EQ(MacListText(entry->mac), "00112233AABB");
    EXPECT_EQ(entry->firmwareVersion, 258);
    EXPECT_EQ(entry->name, "T1");
}

TEST(EncodeSearchReply, carriesAChineseNameInCodePage936) {
    // EncodeSearchReply() takes the name as bytes that are already encoded, so the conversion is
    // done here and its result checked first.
    const auto name = EncodeCp936("温湿度模块-1");
    ASSERT_TRUE(name);
    const Bytes reply = EncodeSearchReply(0x0A000001, kMac, 101, *name);
    const auto frame = ParseFrame(reply, LEAD_REPLY);
    ASSERT_TRUE(frame);
    // The 4 bytes not counted are the lead, the length field itself and the checksum.
    EXPECT_EQ(frame->lengthField, reply.size() - 4);
    const auto entry = DecodeSearchReply(*frame);
    ASSERT_TRUE(entry);
    EXPECT_EQ(*entry, (DeviceEntry{0x0A000001, "10.0.0.1", kMac, 101, "温湿度模块-1"}));
}

TEST(EncodeReadNetReply, isTheRecordFrameTheToolDecodes) {
    const NetParamRecord record = TerminatedPatternRecord();
    const Bytes reply = EncodeReadNetReply(kMac, record);
    ASSERT_EQ(reply.size(), NET_FRAME_SIZE);
    // 0x0133 is 307, the 311 bytes of the frame less 4.
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 10), Hex("55 01 33 03 02 00 00 12 34 56"));
    EXPECT_TRUE(ParseFrame(reply, LEAD_REPLY).has_value());
    // Same layout as the write request: only lead, command and checksum differ.
    const Bytes request = EncodeWriteNetRequest(record, kMac);
    ASSERT_EQ(request.size(), reply.size());
    EXPECT_TRUE(std::equal(reply.begin() + 4, reply.end() - 1, request.begin() + 4));

    EXPECT_EQ(DecodeReadNetReply(ReplyFrame(reply)), (ReadNetReply{kMac, record}));
}

TEST(EncodeWriteNetResult, matchesTheResultTheToolTakes) {
    const Bytes ok = EncodeWriteNetResult(kMac, 1);
    // The checksum is 04 + 02 + 12 + 34 + 56 + 01 = A3 in hex.
    EXPECT_EQ(ok, Hex("55 00 08 04 02 00 00 12 34 56 01 A3"));
    // The status byte has to come through unchanged, also when it is neither 0 nor 1.
    for (uint8_t status : {uint8_t{0}, uint8_t{1}, uint8_t{2}}) {
        const Bytes result = EncodeWriteNetResult(kMac, status);
        EXPECT_EQ(DecodeWriteNetResult(ReplyFrame(result)), (WriteNetResult{kMac, status}));
    }
}

TEST(DeviceParamReplies, readReplyAndWriteAckMatchTheProtocolExamples) {
    // The list decides which elements the reply block holds, and the frame comparison fixes their
    // order.
    DeviceParamList list;
    ASSERT_TRUE(list.append(PARAM_TEMP_UPPER));
    ASSERT_TRUE(list.append(PARAM_MODBUS_ADDR));
    const DeviceParamStore values = test::WithReadReplyExample({});
    const Bytes reply = EncodeDeviceParamReply(kExampleMac, BuildParamReadReplyBlock(list, values));
    EXPECT_EQ(reply, Hex(test::READ_REPLY_EXAMPLE));
    const auto read = DecodeDeviceParamReply(ReplyFrame(reply));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->mac, kExampleMac);
    EXPECT_EQ(read->kind, DeviceParamReplyKind::ReadCompleted);
    DeviceParamStore store;
    ApplyParamElements(read->elements, store);
    // 25.5 has an exact float form, so it can be compared without a tolerance.
    EXPECT_EQ(store.tempUpper, 25.5f);
    EXPECT_EQ(store.modbusAddress, 3);

    const Bytes ack = EncodeDeviceParamWriteAck(kExampleMac);
    EXPECT_EQ(ack, Hex(test::WRITE_ACK_EXAMPLE));
    const auto acknowledged = DecodeDeviceParamReply(ReplyFrame(ack));
    ASSERT_TRUE(acknowledged);
    // An acknowledgement carries no elements, so the kind is what tells it from a completed read.
    EXPECT_EQ(acknowledged->kind, DeviceParamReplyKind::WriteAcknowledged);
    EXPECT_TRUE(acknowledged->elements.empty());
}

TEST(DeviceParamReplies, aReadReplyOfTheStandardListRestoresEveryValue) {
    const Bytes block = BuildParamReadReplyBlock(StandardDeviceParamList(), WriteExampleStore());
    ASSERT_EQ(block.size(), kWriteBlock.size());
    // Read reply and write request share the element layout; only the two-byte operation word at
    // the front differs, so the comparison starts after it.
    EXPECT_THAT(std::span(block).subspan(2),
                ::testing::ElementsAreArray(kWriteBlock.begin() + 2, kWriteBlock.end()));
    const Bytes reply = EncodeDeviceParamReply(kMac, block);
    const auto read = DecodeDeviceParamReply(ReplyFrame(reply));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->kind, DeviceParamReplyKind::ReadCompleted);
    DeviceParamStore store;
    ApplyParamElements(read->elements, store);
    EXPECT_EQ(store, WriteExampleStore());
}

TEST(EncodeModuleAck, isTheShortReplyTheToolOnlyRefreshesFor) {
    // The payload is the MAC alone, so the length is 7 and the checksum 06 + 02 + 12 + 34 + 56 =
    // A4 in hex.
    EXPECT_EQ(EncodeModuleAck(CMD_FACTORY_RESET, kMac), Hex("55 00 07 06 02 00 00 12 34 56 A4"));
}

// A name for each reply as the tool decodes it.
std::string KindOf(const Reply& reply) {
    // The branches are chosen at compile time, because status, kind and command each exist only in
    // some of the reply types. A new reply type without a branch of its own lands in the last one
    // and compiles only if it has a command member.
    return std::visit(
        [](const auto& r) -> std::string {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, DeviceEntry>)
                return "search";
            else if constexpr (std::is_same_v<R, ReadNetReply>)
                return "read-net";
            else if constexpr (std::is_same_v<R, WriteNetResult>)
                return "write-net " + std::to_string(r.status);
            else if constexpr (std::is_same_v<R, DeviceParamReply>)
                return r.kind == DeviceParamReplyKind::ReadCompleted ? "params read"
                                                                     : "params write-ack";
            else
                return "unhandled " + std::to_string(r.command);
        },
        reply);
}

TEST(ModuleReplies, everyReplyIsOneTheToolDecodes) {
    const std::vector<Bytes> replies = {
        EncodeSearchReply(1, kMac, 1, Bytes{'x'}),
        EncodeReadNetReply(kMac, TerminatedPatternRecord()),
        EncodeWriteNetResult(kMac, 1),
        EncodeDeviceParamReply(
            kMac, BuildParamReadReplyBlock(StandardDeviceParamList(), WriteExampleStore())),
        EncodeDeviceParamWriteAck(kMac),
        EncodeModuleAck(CMD_FACTORY_RESET, kMac),
        EncodeModuleAck(CMD_WRITE_MAC, kMac),
    };
    std::vector<std::string> kinds;
    // Both are filled in the loop from the replies that carry data and compared at the end, so a
    // reply of the right kind with wrong contents fails as well.
    NetParamRecord record;
    DeviceParamStore store;
    for (const Bytes& bytes : replies) {
        const auto reply = DecodeReply(bytes);
        ASSERT_TRUE(reply);
        kinds.push_back(KindOf(*reply));
        if (const auto* read = std::get_if<ReadNetReply>(&*reply))
            record = read->record;
        // The write acknowledgement passes here too, but without elements it leaves the store as
        // the read reply filled it.
        if (const auto* params = std::get_if<DeviceParamReply>(&*reply))
            ApplyParamElements(params->elements, store);
    }
    // The two plain acknowledgements are still decoded, as unhandled replies that keep their
    // command numbers 6 and 15.
    EXPECT_THAT(kinds, ::testing::ElementsAre("search", "read-net", "write-net 1", "params read",
                                              "params write-ack", "unhandled 6", "unhandled 15"));
    EXPECT_EQ(record, TerminatedPatternRecord());
    EXPECT_EQ(store, WriteExampleStore());
}

} // namespace
} // namespace velqor
