// The monitor's and -v's view of whatever arrives on the port: nothing is read
// outside the datagram, whatever its size, and nothing from it reaches a
// terminal as a control.

#include "FrameDescription.h"

#include "ByteWriter.h"
#include "CommandTable.h"
#include "ConfigFrame.h"
#include "Discovery.h"
#include "ModuleSide.h"
#include "NetParamRecord.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>

namespace velqor::cli {
namespace {

// A heap block of exactly the datagram's size, so that AddressSanitizer reports
// any read past its end.
Json DescribeExactly(const std::vector<uint8_t>& bytes) {
    const auto block = std::make_unique<uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), block.get());
    return DescribeFrame(std::span<const uint8_t>(block.get(), bytes.size()));
}

TEST(CliFrameDescription, AReadNetReplyOfFiveBytesIsTooShortAndNotReadPast) {
    const std::vector<uint8_t> datagram{0x55, 0x00, 0x01, 0x03, 0x03};
    const Json d = DescribeExactly(datagram);
    EXPECT_EQ(d["direction"], "reply");
    EXPECT_EQ(d["command"], "read-net");
    EXPECT_EQ(d["note"], "too short");
    EXPECT_FALSE(d.contains("mac"));
    EXPECT_FALSE(d.contains("staticIp"));
    EXPECT_EQ(DropReason(datagram), "too short for a read-net reply (5 bytes; it needs 311)");
}

TEST(CliFrameDescription, ShortFramesOfEveryCommandShowOnlyTheFieldsTheyHold) {
    std::vector<uint8_t> commands;
    for (const CommandInfo& c : COMMANDS)
        commands.push_back(c.code);
    commands.push_back(0x7E); // a code the catalogue does not hold
    // The smallest whole reply of the commands whose fields the monitor shows.
    const std::map<uint8_t, std::pair<size_t, const char*>> whole = {
        {CMD_SEARCH, {SEARCH_REPLY_MIN_SIZE, "ip"}},
        {CMD_READ_NET, {NET_FRAME_SIZE, "staticIp"}},
        {CMD_WRITE_NET, {WRITE_NET_RESULT_MIN_SIZE, "status"}},
    };
    for (const uint8_t lead : {LEAD_REQUEST, LEAD_REPLY}) {
        for (const uint8_t command : commands) {
            for (size_t size = 0; size + MIN_FRAME_SIZE <= NET_FRAME_SIZE; ++size) {
                std::vector<uint8_t> payload(size);
                for (size_t i = 0; i < size; ++i)
                    payload[i] = static_cast<uint8_t>(i * 7 + 1);
                const auto frame = EncodeFrame(lead, command, payload);
                SCOPED_TRACE(std::to_string(lead) + " " + std::to_string(command) + " " +
                             std::to_string(frame.size()));
                const Json d = DescribeExactly(frame);
                EXPECT_EQ(d["direction"], lead == LEAD_REPLY ? "reply" : "request");
                EXPECT_EQ(d["command"], std::string(CommandName(command)));
                EXPECT_FALSE(DescriptionLine(d).empty());
                if (size < MAC_SIZE) {
                    EXPECT_FALSE(d.contains("mac"));
                }
                const auto known = whole.find(command);
                if (lead == LEAD_REPLY && known != whole.end()) {
                    const bool complete = frame.size() >= known->second.first;
                    EXPECT_EQ(d.contains(known->second.second), complete);
                    EXPECT_EQ(d.contains("note"), !complete);
                }
            }
        }
    }
}

// A search reply whose name has no zero byte: 4 unread bytes, the address, the
// MAC, the firmware, 2 unread bytes, the name.
std::vector<uint8_t> UnterminatedSearchReply(std::string_view name) {
    ByteWriter payload(64);
    payload.zeros(4).u32le(0xC0A80065).bytes(Mac{2, 0, 0, 0, 0, 1}).u16le(258).zeros(2);
    payload.bytes(std::span(reinterpret_cast<const uint8_t*>(name.data()), name.size()));
    return EncodeFrame(LEAD_REPLY, CMD_SEARCH, payload.view());
}

TEST(CliFrameDescription, AnUnterminatedNameEndsBeforeTheChecksum) {
    const auto frame = UnterminatedSearchReply("abc");
    ASSERT_NE(frame.back(), 0); // a zero checksum would end the name anyway
    const Json d = DescribeExactly(frame);
    EXPECT_EQ(d["name"], "abc");
    EXPECT_EQ(d["mac"], "02-00-00-00-00-01");
    // A name that is only the checksum's place: empty, not the checksum.
    const Json empty = DescribeExactly(UnterminatedSearchReply(""));
    EXPECT_EQ(empty["name"], "");
}

TEST(CliFrameDescription, ANameCannotDriveTheTerminalOrForgeALine) {
    const std::string name = "evil\n12:00:00.000 1.2.3.4:1901 reply search\x1b[2J\x07";
    const auto frame =
        EncodeSearchReply(0xC0A80065, Mac{2, 0, 0, 0, 0, 1}, 258,
                          std::span(reinterpret_cast<const uint8_t*>(name.data()), name.size()));
    const Json d = DescribeFrame(frame);
    EXPECT_EQ(d["name"], name); // JSON keeps it; its own escaping makes it safe
    const std::string line = DescriptionLine(d);
    for (const char c : line)
        EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) << line;
    EXPECT_NE(line.find("evil\\n12:00:00.000"), std::string::npos) << line;
    EXPECT_NE(line.find("\\x1b[2J\\x07"), std::string::npos) << line;
}

TEST(CliFrameDescription, DroppedDatagramsSayWhy) {
    const Mac mac{2, 0, 0, 0, 0, 1};
    std::vector<uint8_t> badChecksum = EncodeReadNetRequest(mac);
    badChecksum[0] = LEAD_REPLY;
    badChecksum.back() ^= 0x5A;
    std::vector<uint8_t> shortSearch =
        EncodeFrame(LEAD_REPLY, CMD_SEARCH, std::vector<uint8_t>(16));
    std::vector<uint8_t> zeroLength = EncodeDeviceParamWriteAck(mac);
    zeroLength[1] = zeroLength[2] = 0;
    zeroLength.back() = ByteSum(std::span(zeroLength).subspan(3, zeroLength.size() - 4));
    const struct {
        std::vector<uint8_t> datagram;
        std::optional<std::string> reason;
    } cases[] = {
        {{0x55, 0x00, 0x01}, "too short (3 bytes; a frame has at least 5)"},
        {std::vector<uint8_t>(MAX_DATAGRAM + 1, 0x55), "too long (1025 bytes; at most 1024)"},
        {{0x42, 0x00, 0x01, 0x02, 0x02}, "not a frame of this protocol (first byte 0x42)"},
        {badChecksum, "bad checksum"},
        {shortSearch, "too short for a search reply (21 bytes; it needs 22)"},
        {zeroLength, "a device-params reply whose length field is 0"},
        {EncodeSearchRequest(), std::nullopt}, // a request: not for the tool
        {EncodeWriteNetResult(mac, 1), std::nullopt},
        {EncodeDeviceParamWriteAck(mac), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto reason = DropReason(c.datagram);
        if (!c.reason) {
            EXPECT_FALSE(reason) << *reason;
            continue;
        }
        ASSERT_TRUE(reason) << *c.reason;
        EXPECT_EQ(reason->substr(0, c.reason->size()), *c.reason);
    }
}

} // namespace
} // namespace velqor::cli
