#include "Samples.h"
#include "TestBytes.h"

#include "ConfigFrame.h"
#include "Discovery.h"
#include "NetParamRecord.h"
#include "Reply.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace velqor {
namespace {

using namespace test;

const Mac kModule{0x0A, 0x1B, 0x2C, 0x00, 0x00, 0x01};

// Fixes the MAC to kModule and leaves the length field free, so a row can claim more or less than
// its block holds. The matching value is 7 + block size, as in 0x0A for the 3-byte
// acknowledgement.
Bytes DeviceParamsFrame(uint16_t lengthField, const Bytes& block) {
    return test::DeviceParamReplyFrame(lengthField, kModule, block);
}

// Compares member by member. For two DeviceParamReply arguments this is chosen over the template
// below, because a non-template function wins when both match equally well.
bool SameValue(const DeviceParamReply& a, const DeviceParamReply& b) {
    return a.mac == b.mac && a.kind == b.kind && a.elements == b.elements;
}
// Needs an operator== on the type, so an alternative without one needs its own overload like the
// one above.
template <typename T> bool SameValue(const T& a, const T& b) {
    return a == b;
}

// The order of the checks matters: both must hold a value before either is dereferenced, and the
// alternatives must be the same before the visit.
bool SameReply(const std::optional<Reply>& a, const std::optional<Reply>& b) {
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    // The visitor takes a's type out of b with std::get, which throws std::bad_variant_access if b
    // holds another alternative.
    if (a->index() != b->index())
        return false;
    return std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            return SameValue(x, std::get<T>(*b));
        },
        *a);
}

// Enough of a reply to tell which one a failing row gave.
std::string Describe(const std::optional<Reply>& reply) {
    if (!reply)
        return "dropped";
    // For a record it prints the first 8 bytes, and for device parameters the number of elements.
    // Two replies that differ beyond that give the same text although SameReply tells them apart.
    return std::visit(
        [](const auto& r) -> std::string {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, DeviceEntry>)
                return "search " + r.addressText + " " + MacListText(r.mac) + " " +
                       std::to_string(r.firmwareVersion) + " " + r.name;
            else if constexpr (std::is_same_v<T, ReadNetReply>)
                return "readNet " + MacListText(r.mac) + " " +
                       test::HexText(std::span(r.record.bytes).first(8)) + " ...";
            else if constexpr (std::is_same_v<T, WriteNetResult>)
                return "writeNetResult " + MacListText(r.mac) + " " + std::to_string(r.status);
            else if constexpr (std::is_same_v<T, DeviceParamReply>)
                return "deviceParam " + MacListText(r.mac) + " kind " +
                       std::to_string(static_cast<int>(r.kind)) + " elements " +
                       std::to_string(r.elements.size());
            else
                return "unhandled " + std::to_string(r.command);
        },
        *reply);
}

TEST(DecodeReply, GivesEachReplyItsAlternativeAndDropsWhatCannotBeTaken) {
    const Bytes readBlock = Hex(READ_REPLY_EXAMPLE_BLOCK);
    Bytes badChecksum = DeviceParamsFrame(0x15, readBlock);
    badChecksum.back() ^= 0x01;
    Bytes shortRecord = PatternRecord();
    shortRecord.pop_back();

    struct Case {
        const char* what;
        Bytes datagram;
        std::optional<Reply> reply;
    };
    const Case cases[] = {
        {"search reply",
         WithChecksum(Hex("55 00 17 02 00 00 00 00 09 00 A8 C0 00 11 22 33 AA BB 02 01 00 00 "
                          "4C 61 62 00")),
         DeviceEntry{0xC0A80009, "192.168.0.9", {0x00, 0x11, 0x22, 0x33, 0xAA, 0xBB}, 258, "Lab"}},
        // Which module a read reply is for is decided above this layer.
        {"read-net reply from any module",
         test::Frame(LEAD_REPLY, CMD_READ_NET, Concat({MacBytes(kModule), PatternRecord()})),
         ReadNetReply{kModule, TerminatedPatternRecord()}},
        {"write-net result", Hex("55 00 08 04 02 00 00 12 34 56 02 A4"),
         WriteNetResult{{0x02, 0x00, 0x00, 0x12, 0x34, 0x56}, 2}},
        {"device-param read reply", DeviceParamsFrame(0x15, readBlock),
         DeviceParamReply{kModule,
                          DeviceParamReplyKind::ReadCompleted,
                          {{PARAM_TEMP_UPPER, 0x41CC0000}, {PARAM_MODBUS_ADDR, 3}}}},
        {"device-param write acknowledgement", DeviceParamsFrame(0x0A, Hex("02 80 00")),
         DeviceParamReply{kModule, DeviceParamReplyKind::WriteAcknowledged, {}}},
        {"factory reset reply", Hex("55 00 07 06 02 00 00 12 34 56 A4"), UnhandledReply{0x06}},
        {"write-MAC reply", WithChecksum(Hex("55 00 07 0F 02 00 00 12 34 56")),
         UnhandledReply{0x0F}},
        {"code not in the catalogue", WithChecksum(Hex("55 00 02 07 99")), UnhandledReply{0x07}},
        {"device-param acknowledgement of only the word", DeviceParamsFrame(9, Hex("02 80")),
         UnhandledReply{0x09}},
        {"device-param length field below seven", DeviceParamsFrame(3, readBlock),
         UnhandledReply{0x09}},
        {"device-param block with another word", DeviceParamsFrame(10, Hex("03 80 00")),
         UnhandledReply{0x09}},

        {"empty", {}, std::nullopt},
        {"four bytes", Hex("55 00 01 00"), std::nullopt},
        {"a request", Hex("AA 00 01 02 02"), std::nullopt},
        {"bad checksum", badChecksum, std::nullopt},
        {"search reply of 21 bytes",
         WithChecksum(Hex("55 00 10 02 00 00 00 00 09 00 A8 C0 00 11 22 33 AA BB 02 01")),
         std::nullopt},
        {"read-net reply of 310 bytes",
         test::Frame(LEAD_REPLY, CMD_READ_NET, Concat({MacBytes(kModule), shortRecord})),
         std::nullopt},
        {"write-net result of 10 bytes", WithChecksum(Hex("55 00 06 04 02 00 00 12 34")),
         std::nullopt},
        {"device-param length field 0", DeviceParamsFrame(0, readBlock), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Guarded datagram(c.datagram);
        const std::optional<Reply> reply = DecodeReply(datagram.span());
        EXPECT_TRUE(SameReply(reply, c.reply))
            << "got " << Describe(reply) << ", expected " << Describe(c.reply);
        // A decoded reply has no reason to be dropped.
        if (c.reply) {
            EXPECT_FALSE(WhyDropped(datagram.span()));
        }
    }
}

TEST(WhyDropped, NamesTheFirstFaultWithItsFacts) {
    using Why = FrameDrop::Why;
    Bytes badChecksum = WithChecksum(Hex("55 00 02 07 99"));
    badChecksum.back() = 0x01;
    const struct {
        const char* what;
        Bytes datagram;
        size_t oversizeLength;
        std::optional<FrameDrop> drop;
    } cases[] = {
        {"four bytes", Hex("55 00 01 00"), 0,
         FrameDrop{.why = Why::TooShort, .size = 4, .limit = 5}},
        {"received too long", Hex("55 00 02 07 99 00"), 1500,
         FrameDrop{.why = Why::TooLong, .size = 1500, .limit = MAX_DATAGRAM}},
        {"longer than a datagram", Bytes(MAX_DATAGRAM + 1, 0x55), 0,
         FrameDrop{.why = Why::TooLong, .size = MAX_DATAGRAM + 1, .limit = MAX_DATAGRAM}},
        {"another protocol", Hex("42 00 01 02 02"), 0,
         FrameDrop{.why = Why::NotThisProtocol, .size = 5, .firstByte = 0x42}},
        {"bad checksum", badChecksum, 0,
         FrameDrop{.why = Why::BadChecksum, .size = 6, .checksum = 0x01, .sum = 0xA0}},
        {"search reply of 21 bytes",
         WithChecksum(Hex("55 00 10 02 00 00 00 00 09 00 A8 C0 00 11 22 33 AA BB 02 01")), 0,
         FrameDrop{.why = Why::ReplyTooShort,
                   .size = 21,
                   .limit = SEARCH_REPLY_MIN_SIZE,
                   .command = CMD_SEARCH}},
        {"write-net result of 10 bytes", WithChecksum(Hex("55 00 06 04 02 00 00 12 34")), 0,
         FrameDrop{.why = Why::ReplyTooShort,
                   .size = 10,
                   .limit = WRITE_NET_RESULT_MIN_SIZE,
                   .command = CMD_WRITE_NET}},
        {"device-param length field 0", DeviceParamsFrame(0, Hex(READ_REPLY_EXAMPLE_BLOCK)), 0,
         FrameDrop{.why = Why::ZeroLengthField,
                   .size = DeviceParamsFrame(0, Hex(READ_REPLY_EXAMPLE_BLOCK)).size(),
                   .command = CMD_DEVICE_PARAMS}},
        // Requests are not for the tool: another tool's, or its own heard back.
        {"a request", Hex("AA 00 01 02 02"), 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Guarded datagram(c.datagram);
        EXPECT_EQ(WhyDropped(datagram.span(), c.oversizeLength), c.drop);
        // What ParseFrame refuses, the envelope check names.
        if (c.oversizeLength == 0 && c.datagram.size() <= MAX_DATAGRAM) {
            EXPECT_EQ(EnvelopeFault(datagram.span()).has_value(),
                      !ParseFrame(datagram.span(), LEAD_REPLY) &&
                          !ParseFrame(datagram.span(), LEAD_REQUEST));
        }
    }
}

} // namespace
} // namespace velqor
