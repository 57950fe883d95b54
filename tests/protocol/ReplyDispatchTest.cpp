/*
 * Feeds raw datagrams to DispatchReply and checks what comes out in three places: the returned
 * outcome, the calls made on the handler, and the ConfigState passed in. RecordingHandler keeps a
 * reference to that same state, so a test can tell whether a value was stored before the callback
 * ran or only afterwards. The table in Cases() covers routing and dropping for each kind of reply,
 * and the tests after it look at stored contents, MAC matching, short receives and call order.
 * Each test builds its state first, then the handler on it, then the datagram.
 */
#include "DeviceParamSamples.h"
#include "TestBytes.h"

#include "protocol/ConfigFrame.h"
#include "protocol/ReplyDispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace velqor {
namespace {

using test::Bytes;
using test::Concat;
using test::Guarded;
using test::Hex;
using test::WithChecksum;

// The module StartState() selects. A read-net reply must carry this MAC to be taken, while
// write-net results and device-param replies are routed from kOther as well.
const Mac kSelected{0x02, 0x00, 0x00, 0x12, 0x34, 0x56};
const Mac kOther{0x0A, 0x1B, 0x2C, 0x00, 0x00, 0x01};

const char* KindName(DeviceParamReplyKind kind) {
    switch (kind) {
    case DeviceParamReplyKind::ReadCompleted:
        return "ReadCompleted";
    case DeviceParamReplyKind::WriteAcknowledged:
        return "WriteAcknowledged";
    }
    // Reached for a value outside the two enumerators. The switch has no default, so a compiler
    // that checks enum switches can point out an enumerator added later.
    return "?";
}

// Writes each call down as text, and what the state held at the moment of the call.
class RecordingHandler : public ReplyHandler {
public:
    // Must be given the state that is passed to DispatchReply, and that state has to outlive the
    // handler, because only a reference is kept.
    explicit RecordingHandler(const ConfigState& state) : m_state(state) {}

    void onSearchReply(const DeviceEntry& e) override {
        // The firmware version is written in decimal, so the bytes 02 01 00 00, low byte first,
        // show up as 258.
        calls.push_back("search " + e.addressText + " " + MacListText(e.mac) + " " +
                        std::to_string(e.firmwareVersion) + " " + e.name);
    }
    void onReadNetReply(const NetParamRecord& record) override {
        calls.push_back("readNet");
        recordSeen = record;
        // Compared during the call, by value. It stays false if the dispatcher calls the handler
        // before it has put the record into the state.
        recordHeldByState = (record == m_state.netParamRecord);
    }
    void onWriteNetResult(uint8_t status) override {
        // std::to_string takes the uint8_t as an int, so status 1 gives "1" and not a control
        // character.
        calls.push_back("writeNetResult " + std::to_string(status));
    }
    void onDeviceParamReply(DeviceParamReplyKind kind) override {
        calls.push_back(std::string("deviceParam ") + KindName(kind));
        // A copy taken inside the callback; reading the state after DispatchReply returns could
        // not show whether the store was filled before or after the call.
        storeSeen = m_state.deviceParamStore;
    }
    void onUnhandledReply(uint8_t command) override {
        calls.push_back("unhandled " + std::to_string(command));
    }

    std::vector<std::string> calls;
    NetParamRecord recordSeen;
    bool recordHeldByState = false;
    DeviceParamStore storeSeen;

private:
    const ConfigState& m_state;
};

// Fills a record with values from 1 to 251, so no byte is 0 and a byte the dispatcher clears
// stands out. Byte 0 is 1, byte 1 is 38, and byte 53 is 1 + 1961 % 251 = 205.
Bytes PatternRecord() {
    Bytes record(NET_RECORD_SIZE);
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<uint8_t>(1 + (i * 37) % 251);
    return record;
}

// The default length field fits a full record: 1 command byte + 6 MAC bytes + 300 record bytes =
// 307. Lead, the length field itself and the checksum are not counted, so the whole datagram has
// 311 bytes.
Bytes ReadNetReplyFrame(const Mac& mac, const Bytes& record, uint16_t lengthField = 307) {
    return test::FrameWithLength(LEAD_REPLY, lengthField, CMD_READ_NET,
                                 Concat({Bytes(mac.begin(), mac.end()), record}));
}

// One byte short of a record, which makes a read-net datagram of 310 bytes instead of 311.
Bytes ShortRecord() {
    Bytes record = PatternRecord();
    record.pop_back();
    return record;
}

// 192.168.0.9, MAC 00112233AABB, firmware 258, name "Lab".
Bytes SearchReply(const char* lengthField = "00 17") {
    return WithChecksum(Concat({Hex("55"), Hex(lengthField),
                                Hex("02 00 00 00 00 09 00 A8 C0 00 11 22 33 AA BB 02 01 00 00 "
                                    "4C 61 62 00")}));
}

// Gives the record and the store recognisable contents, so that a write made by a reply that
// should change nothing shows up in a comparison.
ConfigState StartState() {
    ConfigState state;
    state.selectedDeviceMac = kSelected;
    state.netParamRecord.bytes.fill(0xEE);
    state.deviceParamStore = test::SentinelStore();
    return state;
}

// One row of the routing table. A dropped row expects no calls, a routed row exactly one.
struct Case {
    const char* what;
    Bytes datagram;
    DispatchOutcome outcome;
    std::vector<std::string> calls;
};

std::vector<Case> Cases() {
    // 01 80 marks a read reply, where an acknowledgement has 02 80. The next byte, 02, matches the
    // two elements that follow, each made of id, size and value, low byte first: F8 00 is id 248
    // with the 4 bytes of 0x41CC0000, and 2A 00 is id 42 with the single byte 3.
    const Bytes readBlock = Hex("01 80 02 F8 00 04 00 00 CC 41 2A 00 01 03");
    // The length field is passed separately so that rows can make it disagree with the block. The
    // matching value is 7 + block size, for readBlock 7 + 14 = 0x15.
    const auto deviceParams = [](uint16_t lengthField, const Mac& mac, const Bytes& block) {
        return test::FrameWithLength(LEAD_REPLY, lengthField, CMD_DEVICE_PARAMS,
                                     Concat({Bytes(mac.begin(), mac.end()), block}));
    };
    const auto dropped = DispatchOutcome::Dropped;
    const auto routed = DispatchOutcome::Routed;
    Bytes badSearch = SearchReply();
    // Flipping a bit of the last byte, the checksum, is certain to make it wrong, whatever its
    // value was.
    badSearch.back() ^= 0x01;
    Bytes badDeviceParams = deviceParams(0x15, kSelected, readBlock);
    badDeviceParams.back() = static_cast<uint8_t>(badDeviceParams.back() + 1);
    Bytes requestLeadReadNet = ReadNetReplyFrame(kSelected, PatternRecord());
    // The checksum does not cover the lead byte, so it still matches after this change and the row
    // can be dropped only for its lead.
    requestLeadReadNet[0] = LEAD_REQUEST;

    // The checksum is the low byte of the sum from the command byte on: 04 + 02 + 12 + 34 + 56 +
    // 01 = A3, and the row with length field 0 has the same A3. Search, read-net and write-net
    // rows are taken with a wrong length field, but for device-param replies the field sets where
    // the block ends. There 0x11 leaves 10 bytes, which stop after the first element, 0x16 takes
    // in the checksum, and 3 is below the 7 needed for command and MAC.
    return {
        {"empty", {}, dropped, {}},
        {"one byte", Hex("55"), dropped, {}},
        {"two bytes", Hex("55 00"), dropped, {}},
        {"three bytes", Hex("55 00 01"), dropped, {}},
        {"four bytes whose checksum would match", Hex("55 00 01 00"), dropped, {}},
        {"our own search request", Hex("AA 00 01 02 02"), dropped, {}},
        {"read-net frame with the request lead", requestLeadReadNet, dropped, {}},
        {"unknown lead", Hex("00 00 01 02 02"), dropped, {}},

        {"search reply", SearchReply(), routed, {"search 192.168.0.9 00112233AABB 258 Lab"}},
        {"search reply with a wrong length field",
         SearchReply("FF FF"),
         routed,
         {"search 192.168.0.9 00112233AABB 258 Lab"}},
        {"search reply with a bad checksum", badSearch, dropped, {}},
        {"search reply of 21 bytes",
         WithChecksum(Hex("55 00 10 02 00 00 00 00 09 00 A8 C0 00 11 22 33 AA BB 02 01")),
         dropped,
         {}},

        {"read-net reply for the selected module",
         ReadNetReplyFrame(kSelected, PatternRecord()),
         routed,
         {"readNet"}},
        {"read-net reply with length field 0",
         ReadNetReplyFrame(kSelected, PatternRecord(), 0),
         routed,
         {"readNet"}},
        {"read-net reply for another module",
         ReadNetReplyFrame(kOther, PatternRecord()),
         dropped,
         {}},
        {"read-net reply of 310 bytes", ReadNetReplyFrame(kSelected, ShortRecord()), dropped, {}},
        {"read-net reply of 5 bytes", Hex("55 00 01 03 03"), dropped, {}},

        {"write-net result taken",
         Hex("55 00 08 04 02 00 00 12 34 56 01 A3"),
         routed,
         {"writeNetResult 1"}},
        {"write-net result with a bad checksum",
         Hex("55 00 08 04 02 00 00 12 34 56 01 A4"),
         dropped,
         {}},
        {"write-net result from another module",
         WithChecksum(Hex("55 00 08 04 0A 1B 2C 00 00 01 01")),
         routed,
         {"writeNetResult 1"}},
        {"write-net result refused with 0",
         Hex("55 00 08 04 02 00 00 12 34 56 00 A2"),
         routed,
         {"writeNetResult 0"}},
        {"write-net result refused with 2",
         Hex("55 00 08 04 02 00 00 12 34 56 02 A4"),
         routed,
         {"writeNetResult 2"}},
        {"write-net result with length field 0",
         Hex("55 00 00 04 02 00 00 12 34 56 01 A3"),
         routed,
         {"writeNetResult 1"}},
        {"write-net result of 10 bytes",
         WithChecksum(Hex("55 00 06 04 02 00 00 12 34")),
         dropped,
         {}},

        {"factory reset reply", Hex("55 00 07 06 02 00 00 12 34 56 A4"), routed, {"unhandled 6"}},
        {"write-MAC reply",
         WithChecksum(Hex("55 00 07 0F 02 00 00 12 34 56")),
         routed,
         {"unhandled 15"}},
        {"unknown command 0x07", WithChecksum(Hex("55 00 02 07 99")), routed, {"unhandled 7"}},
        {"unknown command 0x00, five bytes", Hex("55 00 01 00 00"), routed, {"unhandled 0"}},
        {"unknown command 0xFF", WithChecksum(Hex("55 00 01 FF")), routed, {"unhandled 255"}},

        {"device-param read reply",
         Hex("55 00 15 09 0A 1B 2C 00 00 01 01 80 02 F8 00 04 00 00 "
             "CC 41 2A 00 01 03 15"),
         routed,
         {"deviceParam ReadCompleted"}},
        {"device-param read reply from the selected module",
         deviceParams(0x15, kSelected, readBlock),
         routed,
         {"deviceParam ReadCompleted"}},
        {"shortest write acknowledgement",
         Hex("55 00 0A 09 0A 1B 2C 00 00 01 02 80 00 DD"),
         routed,
         {"deviceParam WriteAcknowledged"}},
        {"acknowledgement of only the word",
         deviceParams(9, kOther, Hex("02 80")),
         routed,
         {"unhandled 9"}},
        {"device-param reply with length field 0", deviceParams(0, kOther, readBlock), dropped, {}},
        {"device-param reply with length field 3",
         deviceParams(3, kOther, readBlock),
         routed,
         {"unhandled 9"}},
        {"device-param block cutting its second element",
         deviceParams(0x11, kOther, readBlock),
         routed,
         {"unhandled 9"}},
        {"device-param block reaching the checksum",
         deviceParams(0x16, kOther, readBlock),
         routed,
         {"unhandled 9"}},
        {"device-param reply with a bad checksum", badDeviceParams, dropped, {}},
    };
}

TEST(DispatchReply, RoutesEachDatagramToItsHandlerOrDropsIt) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(std::string(c.what) + ": " + test::HexText(c.datagram));
        // Built anew for each row, so that a change made by one datagram cannot hide or cause a
        // difference in the next.
        ConfigState state = StartState();
        RecordingHandler handler(state);
        const Guarded datagram(c.datagram);
        EXPECT_EQ(DispatchReply(datagram.span(), state, handler), c.outcome);
        // Compares the whole list, so an extra call fails the row just as a missing one does.
        EXPECT_EQ(handler.calls, c.calls);

        // Only a read-net call may change the record, only a completed read the store.
        const ConfigState start = StartState();
        EXPECT_EQ(state.selectedDeviceMac, kSelected);
        // The rows left out here and in the next check do change the state; the two tests that
        // follow compare their contents in full.
        if (c.calls != std::vector<std::string>{"readNet"}) {
            EXPECT_EQ(state.netParamRecord, start.netParamRecord);
        }
        if (c.calls != std::vector<std::string>{"deviceParam ReadCompleted"}) {
            EXPECT_EQ(state.deviceParamStore, start.deviceParamStore);
        }
    }
}

TEST(DispatchReply, ReadNetReplyIsInTheRecordWhenTheHandlerSeesIt) {
    ConfigState state = StartState();
    RecordingHandler handler(state);
    const Bytes pattern = PatternRecord();
    const Guarded reply(ReadNetReplyFrame(kSelected, pattern));
    ASSERT_EQ(DispatchReply(reply.span(), state, handler), DispatchOutcome::Routed);
    ASSERT_EQ(handler.calls, std::vector<std::string>{"readNet"});
    // Shows the order: the record was already in the state when the callback ran. The comparison
    // with the state below would pass with the opposite order too.
    EXPECT_TRUE(handler.recordHeldByState);

    NetParamRecord expected;
    std::copy(pattern.begin(), pattern.end(), expected.bytes.begin());
    // Eight offsets, 34 apart from 53 to 291, which the dispatcher sets to 0. The pattern has no
    // zero byte, so these zeros cannot come from the datagram.
    for (size_t t : {53, 87, 121, 155, 189, 223, 257, 291})
        expected.bytes[t] = 0;
    EXPECT_EQ(state.netParamRecord, expected);
    EXPECT_EQ(handler.recordSeen, expected);
}

TEST(DispatchReply, CompletedReadIsInTheStoreWhenTheHandlerSeesIt) {
    ConfigState state = StartState();
    RecordingHandler handler(state);
    const Guarded reply(Hex("55 00 15 09 0A 1B 2C 00 00 01 01 80 02 F8 00 04 00 00 CC 41 2A 00 "
                            "01 03 15"));
    ASSERT_EQ(DispatchReply(reply.span(), state, handler), DispatchOutcome::Routed);
    ASSERT_EQ(handler.calls, std::vector<std::string>{"deviceParam ReadCompleted"});

    // Starts from the same sentinel values as the state and changes two fields, so a write to any
    // other field fails the comparison. 0x41CC0000 is exactly 25.5 as a float, which makes an
    // equality test possible.
    DeviceParamStore expected = test::SentinelStore();
    expected.tempUpper = 25.5f;
    expected.modbusAddress = 3;
    EXPECT_EQ(state.deviceParamStore, expected);
    EXPECT_EQ(handler.storeSeen, expected);
}

TEST(DispatchReply, ReadNetReplyForAMacDifferingInAnyOneByteChangesNothing) {
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        Mac other = kSelected;
        // Flips the lowest bit of one byte, for i = 0 turning 02 into 03. A MAC comparison that
        // skipped a byte would let the reply through in that byte's round.
        other[i] ^= 0x01;
        ConfigState state = StartState();
        RecordingHandler handler(state);
        const Guarded reply(ReadNetReplyFrame(other, PatternRecord()));
        EXPECT_EQ(DispatchReply(reply.span(), state, handler), DispatchOutcome::Dropped);
        EXPECT_TRUE(handler.calls.empty());
        EXPECT_EQ(state.netParamRecord, StartState().netParamRecord);
    }
}

TEST(DispatchReply, ReadNetReplyCutShortIsDroppedThoughItsTailIsStillInMemory) {
    // The whole reply lies in the buffer; only 310 bytes of it were received. The
    // 310th byte is made the checksum of what precedes it, so only the size can drop it.
    Bytes full = ReadNetReplyFrame(kSelected, PatternRecord());
    // Index 309 held the last record byte (10 + 299). It now holds the checksum of the 309 bytes
    // before it, and the frame's own checksum stays behind it at index 310.
    full[309] = test::ChecksumOf(Bytes(full.begin(), full.begin() + 309));
    const Guarded datagram(full);
    ConfigState state = StartState();
    RecordingHandler handler(state);
    EXPECT_EQ(DispatchReply(datagram.first(310), state, handler), DispatchOutcome::Dropped);
    EXPECT_TRUE(handler.calls.empty());
    EXPECT_EQ(state.netParamRecord, StartState().netParamRecord);
}

TEST(DispatchReply, RepliesAreHandledOneByOneInTheOrderGiven) {
    ConfigState state = StartState();
    RecordingHandler handler(state);
    // The temporary Guarded lives until the end of the full expression, so the span taken from it
    // stays valid throughout the DispatchReply call.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(DispatchReply(Guarded(SearchReply()).span(), state, handler),
                  DispatchOutcome::Routed);
    EXPECT_EQ(
        DispatchReply(Guarded(Hex("55 00 08 04 02 00 00 12 34 56 00 A2")).span(), state, handler),
        DispatchOutcome::Routed);
    const std::string row = "search 192.168.0.9 00112233AABB 258 Lab";
    // Three equal replies must give three calls, with none merged. The extra parentheses keep the
    // macro from splitting its argument at the commas inside the braces.
    EXPECT_EQ(handler.calls, (std::vector<std::string>{row, row, row, "writeNetResult 0"}));
}

} // namespace
} // namespace velqor
