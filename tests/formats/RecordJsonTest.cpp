// The record format both tools share: backups that restore byte for byte, and
// the strict checks of every value in them.

#include "RecordJson.h"
#include "FormatError.h"
#include "StrictValues.h"

#include "Text936.h"
#include "TextParsers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>

namespace velqor::formats {
namespace {

// A record made to be hard to restore: filler in the bytes that no setter touches, mode bytes that
// their names alone cannot bring back, and one address that is not valid text. The content is the
// same on every call, so tests can call it again for comparison.
NetParamRecord SampleRecord() {
    NetParamRecord record;
    // The cast keeps the low eight bits, so byte 0 is 11, byte 1 is 48 and byte 7 is 270 - 256 =
    // 14. As 37 is odd, values repeat only after 256 bytes, and bytes that were shifted or swapped
    // would show.
    for (size_t i = 0; i < record.bytes.size(); ++i)
        record.bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    record.setIpMode(0x81); // static, but not the byte the tool itself writes
    record.setStaticIp(ParseDottedQuad("192.168.0.101"));
    record.setSubnetMask(ParseDottedQuad("255.255.255.0"));
    record.setGateway(ParseDottedQuad("192.168.0.1"));
    record.setMaxConnections(12); // more than the page's combo can show
    record.setWorkMode(0x58);     // neither 'S' nor 'C'
    for (size_t k = 0; k < CONNECTION_COUNT; ++k) {
        // The entry is a copy, so nothing changed in it reaches the record until setConnection
        // puts it back at the end of the round.
        ConnectionEntry entry = record.connection(k);
        auto text = EncodeCp936(k == 3 ? "主机" : "10.0.0." + std::to_string(k));
        // Bytes code page 936 does not define: they read as U+FFFD, which no text
        // can be written back as.
        if (k == 5)
            text = std::vector<uint8_t>{0x81, 0x20, 'a', 0xFF};
        // Bytes after the terminator stay as they were.
        EXPECT_TRUE(SetTargetAddressText(entry, *text));
        // The filler has written to this last byte too, and setting a shorter text leaves it
        // alone, so it has to be cleared by hand.
        entry.targetAddress[TARGET_ADDRESS_MAX_TEXT] = 0; // as in every record read from a module
        // Ports that differ from entry to entry reveal a connection written to the wrong place:
        // entry 1 has 503 and 60001, entry 2 has 504 and 60002.
        entry.localPort = static_cast<uint16_t>(502 + k);
        entry.targetPort = static_cast<uint16_t>(60000 + k);
        record.setConnection(k, entry);
    }
    return record;
}

// Three spellings are taken, in either letter case, and the text must hold nothing else.
TEST(MacText, AcceptsDashesColonsAndBareDigitsOnly) {
    const Mac expected{0x00, 0x11, 0x22, 0x33, 0xAA, 0xBB};
    for (const char* text :
         {"00-11-22-33-AA-BB", "00:11:22:33:aa:bb", "00112233AABB", "00112233aabb"})
        EXPECT_EQ(ParseMacAnyForm(text), expected) << text;
    // The refused texts have a group too few or too many, two kinds of separator, a separator that
    // is not known, letters beyond F, a leading blank, or an odd number of digits.
    for (const char* text : {"", "00-11-22-33-AA", "00-11-22-33-AA-BB-CC", "00-11:22-33-AA-BB",
                             "00.11.22.33.AA.BB", "0011223344GG", " 00112233AABB", "00112233AAB"})
        EXPECT_FALSE(ParseMacAnyForm(text)) << text;
}

TEST(NetRecordJson, BackupRestoresTheRecordByteForByte) {
    const NetParamRecord original = SampleRecord();
    // Going through dump and parse tests the text that would lie in a file, not just the object in
    // memory.
    const Json backup = Json::parse(NetRecordToJson(Mac{1, 2, 3, 4, 5, 6}, original).dump());
    NetParamRecord restored; // what another module (or a reset) holds: all different
    // A byte that the backup fails to carry would keep 0xEE and break the comparison below.
    restored.bytes.fill(0xEE);
    ApplyNetJson(backup, restored);
    EXPECT_EQ(restored.bytes, original.bytes);
}

TEST(NetRecordJson, ShowsDecodedFieldsBesideTheRawBytes) {
    const Json json = NetRecordToJson(Mac{0, 0x11, 0x22, 0x33, 0xAA, 0xBB}, SampleRecord());
    EXPECT_EQ(json["mac"], "00-11-22-33-AA-BB");
    // The names are coarser than the bytes: 0x81 reads as static and 0x58 as client, although
    // neither is the byte usually written for it. That is why the raw byte is listed beside the
    // name.
    EXPECT_EQ(json["ipMode"], "static");
    EXPECT_EQ(json["ipModeByte"], 0x81);
    EXPECT_EQ(json["staticIp"], "192.168.0.101");
    EXPECT_EQ(json["workMode"], "client");
    EXPECT_EQ(json["connections"].size(), CONNECTION_COUNT);
    EXPECT_EQ(json["connections"][3]["targetAddress"], "主机");
    EXPECT_EQ(json["connections"][1]["localPort"], 503);
    // Twelve characters of hexadecimal text stand for six raw bytes.
    EXPECT_EQ(json["carriedA"].get<std::string>().size(), 12u);
}

TEST(NetRecordJson, AnEditedNameOverridesTheRawByteAndAnEditedTextTheField) {
    const NetParamRecord original = SampleRecord();
    Json json = NetRecordToJson(Mac{}, original);
    // The JSON still holds ipModeByte 0x81, which now contradicts the name, and the name has to
    // win. In an unedited backup the two agree, and then the exact byte is restored.
    json["ipMode"] = "dhcp";
    json["workMode"] = "server";
    // The JSON of this entry comes from a full record, so whatever else it holds about the address
    // must give way to the edited text.
    json["connections"][0]["targetAddress"] = "plc.local";
    NetParamRecord record = original;
    ApplyNetJson(json, record);
    EXPECT_EQ(record.ipMode(), IP_MODE_DHCP);
    EXPECT_EQ(record.workMode(), WORK_MODE_SERVER);
    const ConnectionEntry entry = record.connection(0);
    const auto text = TargetAddressText(entry);
    EXPECT_EQ(std::string(text.begin(), text.end()), "plc.local");
    // Outside what was edited, nothing moved.
    EXPECT_TRUE(std::equal(record.carriedA().begin(), record.carriedA().end(),
                           original.carriedA().begin()));
    // Entry 1 was in the JSON too, but unedited, so applying it has to write back the very same
    // values.
    EXPECT_EQ(record.connection(1), original.connection(1));
}

TEST(NetRecordJson, ABadValueThrowsNamingItAndLeavesTheRecordUnchanged) {
    // Each text has one fault, and "named" is a piece of the message that must tell where it is.
    // List positions count from 0, so the second connection is connections[1].
    // 18446744073709551615 is the largest unsigned 64-bit number; it must be reported as such and
    // not wrap round to -1. The emoji has no place in code page 936. A misspelt key is refused
    // with the closest known key as a suggestion.
    const struct {
        const char* json;
        const char* named;
    } cases[] = {
        {R"({"staticIp": "1.2.3.300"})", "staticIp"},
        {R"({"gateway": "192.168.0.1 x"})", "gateway"},
        {R"({"subnetMask": 42})", "subnetMask"},
        {R"({"ipMode": "auto"})", "ipMode"},
        {R"({"workModeByte": 256})", "workModeByte"},
        {R"({"maxConnections": -1})", "maxConnections"},
        {R"({"connections": [{"localPort": 70000}]})", "connections[0].localPort"},
        {R"({"connections": [{}, {"targetPort": "80"}]})", "connections[1].targetPort"},
        {R"({"connections": [{"targetAddress": "0123456789012345678901234567890"}]})",
         "connections[0].targetAddress"},
        {R"({"connections": [{"targetAddress": "😀"}]})", "connections[0].targetAddress"},
        {R"({"carriedA": "0102"})", "carriedA"},
        {R"({"carriedB": "zz0c0d0e0f1011"})", "carriedB"},
        {R"({"connections": [{},{},{},{},{},{},{},{},{}]})", "connections"},
        {R"({"connections": [5]})", "connections[0]: expected an object"},
        {R"({"gatway": "192.168.0.1"})", "gatway: unknown key (did you mean 'gateway'?)"},
        {R"({"connections": [{}, {}, {"targetPrt": 1}]})",
         "connections[2].targetPrt: unknown key (did you mean 'targetPort'?)"},
        {R"({"mac": 5})", "mac: expected a MAC text"},
        {R"({"mac": null})", "mac: expected a MAC text"},
        {R"({"format": 2})", "format: 2 is newer than the format 1"},
        {R"({"format": "1"})", "format: expected a whole number"},
        {R"({"maxConnections": 18446744073709551615})", "18446744073709551615 is outside"},
    };
    for (const auto& c : cases) {
        // A fresh record for each case keeps one case from hiding what another did to the bytes.
        NetParamRecord record = SampleRecord();
        try {
            ApplyNetJson(Json::parse(c.json), record);
            ADD_FAILURE() << "accepted " << c.json;
        } catch (const FormatError& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos)
                << c.json << ": " << e.what();
        }
        // Applying is all or nothing: after a refusal the bytes must equal those of a new sample,
        // so a caller that catches the error still holds the record it started with.
        EXPECT_EQ(record.bytes, SampleRecord().bytes) << c.json;
    }
}

TEST(NetRecordJson, ATargetAddressOfTwentyNineBytesFitsAndThirtyDoNot) {
    NetParamRecord record;
    ApplyNetJson(
        Json::parse(R"({"connections": [{"targetAddress": "12345678901234567890123456789"}]})"),
        record);
    // The limit counts encoded bytes and not characters, and 29 is the longest text that fits.
    EXPECT_EQ(TargetAddressText(record.connection(0)).size(), 29u);
    // Fourteen CJK characters and one letter: 29 bytes in code page 936.
    EXPECT_NO_THROW(RequireTargetAddress("温温温温温温温温温温温温温温a", "x"));
    // One more of these characters instead of the letter makes fifteen at two bytes each, so 30
    // bytes and one too many.
    EXPECT_THROW(RequireTargetAddress("温温温温温温温温温温温温温温温", "x"), FormatError);
}

// The numbers mix floats that are exact in binary, such as 80.5 and 0.25, with others that are
// not, such as 0.3 and -0.05. The relays cover none, 1, 2 and a byte without a name.
DeviceParamStore SampleStore() {
    DeviceParamStore store;
    store.modbusAddress = 7;
    store.tempUpper = 30.0f;
    store.tempLower = 10.0f;
    store.tempHyst = 0.3f;
    store.tempUpperRelay = 1;
    store.tempLowerRelay = 0;
    store.humUpper = 80.5f;
    store.humLower = 20.0f;
    store.humHyst = 2.0f;
    store.humUpperRelay = 2;
    store.humLowerRelay = 3; // no relay entry stands for it
    store.tempCalib = 0.25f;
    store.humCalib = -0.05f;
    return store;
}

// The ids of the standard list. Given as the reported ids, they make the JSON include every value
// of the store.
std::vector<int32_t> AllIds() {
    const DeviceParamList list = StandardDeviceParamList();
    return {list.items().begin(), list.items().end()};
}

TEST(DeviceParamsJson, RoundTripKeepsEveryValueExactly) {
    const Json json = Json::parse(DeviceParamsToJson(Mac{}, SampleStore(), AllIds()).dump());
    // dump shows the digits that would stand in the file: the shortest that give the float back,
    // and a ".0" on whole numbers so that they still read as decimals.
    EXPECT_EQ(json["tempCalibration"].dump(), "0.25");
    EXPECT_EQ(json["tempUpper"].dump(), "30.0");
    // Relays with a name are written as text, with 0 as "none". The byte 3 has no name and is
    // written as a plain number, which is how it survives the way back.
    EXPECT_EQ(json["tempUpperRelay"], "1");
    EXPECT_EQ(json["tempLowerRelay"], "none");
    EXPECT_EQ(json["humLowerRelay"], 3);
    DeviceParamStore restored;
    ApplyDeviceJson(json, restored);
    EXPECT_EQ(restored, SampleStore());
}

TEST(DeviceParamsJson, ListsOnlyWhatTheModuleReported) {
    // The store has a value for every parameter, so it is the list of ids that decides what is
    // written. A value the module did not report would otherwise look like a real setting.
    const Json json =
        DeviceParamsToJson(Mac{}, SampleStore(), {PARAM_MODBUS_ADDR, PARAM_HUM_UPPER});
    EXPECT_EQ(json.size(), 3u); // mac and the two values
    EXPECT_EQ(json["modbusAddress"], 7);
    EXPECT_FALSE(json.contains("tempUpper"));
}

TEST(DeviceParamsJson, BadValuesAreRefusedAndChangeNothing) {
    // A float ends near 3.4028235e38, so 3.5e38 and 1e300 are refused although a double can hold
    // them. A relay has to fit in one byte, which rules out 256 and -1. Neither the quoted "30"
    // nor null counts as a number.
    for (const char* text :
         {R"({"modbusAddress": 256})", R"({"modbusAddress": 1.5})", R"({"tempUpper": "30"})",
          R"({"humCalibration": null})", R"({"tempUpperRelay": "3x"})",
          R"({"tempUpperRelay": "256"})", R"({"humLowerRelay": -1})", R"({"tempUper": 30})",
          R"({"tempUpper": 1e300})", R"({"humUpper": 3.5e38})", R"({"tempLower": -1e39})",
          R"({"format": 2})"}) {
        DeviceParamStore store = SampleStore();
        EXPECT_THROW(ApplyDeviceJson(Json::parse(text), store), FormatError) << text;
        // As with the network record, a refusal must leave the store as it was.
        EXPECT_EQ(store, SampleStore()) << text;
    }
}

TEST(DeviceParamsJson, TheLargestFloatsAModuleCanHoldGoBackAsTheyCame) {
    // Printed as 3.4028235e+38, a little above FLT_MAX as a double: it must still
    // be read as the float it came from, not refused or turned into infinity.
    DeviceParamStore store = SampleStore();
    store.tempUpper = std::numeric_limits<float>::max();
    store.tempLower = -std::numeric_limits<float>::max();
    // The smallest positive float, about 1.4e-45, must not turn into zero on its way through text.
    store.humCalib = std::numeric_limits<float>::denorm_min();
    const Json json = Json::parse(DeviceParamsToJson(Mac{}, store, AllIds()).dump());
    DeviceParamStore restored;
    ApplyDeviceJson(json, restored);
    EXPECT_EQ(restored, store);
}

TEST(StrictValues, RefuseWhatIsNotExactlyAValueNamingIt) {
    // The message of the refusal, or nothing when the value was taken.
    const auto refusal = [](auto&& f) -> std::string {
        // A value that is accepted gives an empty text, and since every expected message below has
        // characters, a wrong acceptance fails there.
        try {
            f();
        } catch (const FormatError& e) {
            return e.what();
        }
        return {};
    };
    // The first number of the address ends up in the highest byte: 10 becomes 0x0A and the last 1
    // becomes 0x01.
    EXPECT_EQ(RequireAddress("10.0.0.1", "--ip"), 0x0A000001u);
    EXPECT_EQ(RequirePort("502", "--port"), 502);
    EXPECT_FLOAT_EQ(RequireDecimal("25.25", "--temp-upper"), 25.25f);
    EXPECT_EQ(RequireRelay("none", "--r"), 0);
    EXPECT_EQ(RequireRelay("2", "--r"), 2);
    // What device get prints for a raw relay byte is taken back.
    EXPECT_EQ(RequireRelay("0", "--r"), 0);
    EXPECT_EQ(RequireRelay("255", "--r"), 255);
    // Each check is stored as a function so that it throws inside the refusal helper and not while
    // the table is being built. The second member is a part of the expected message, starting in
    // nearly all rows with the name of the option.
    const struct {
        std::function<void()> check;
        const char* said;
    } refused[] = {
        {[] { RequireAddress("10.0.0", "--ip"); }, "--ip: '10.0.0' is not an IPv4 address"},
        {[] { RequireAddress(" 10.0.0.1 ", "--ip"); },
         "--ip: ' 10.0.0.1 ' is not an IPv4 address (four numbers 0-255 joined by dots, and "
         "nothing else)"},
        {[] { RequirePort(" 502", "--port"); }, "--port: ' 502' is not a port"},
        {[] { RequirePort("70000", "--port"); }, "--port: '70000' is not a port"},
        {[] { RequirePort("-1", "--port"); }, "--port: '-1'"},
        {[] { RequirePort("80x", "--port"); }, "--port: '80x'"},
        {[] { RequireDecimal("12abc", "--temp-upper"); }, "'12abc' is not a decimal number"},
        // Finite as a double, infinite as the float that would travel.
        {[] { RequireDecimal("1000000000000000000000000000000000000000", "--t"); },
         "--t: '1000000000000000000000000000000000000000' is outside the range"},
        {[] { RequireRelay("256", "--r"); }, "--r: '256' is not none, 1 or 2"},
        {[] { RequireRelay("one", "--r"); }, "--r: 'one'"},
        {[] { RequireMacText(Json("02-00-00-00-00"), "mac"); }, "mac: expected a MAC text"},
    };
    for (const auto& c : refused) {
        const std::string message = refusal(c.check);
        // Printing the expected piece ahead of the message also tells an empty message, meaning
        // acceptance, from a wrong one.
        EXPECT_NE(message.find(c.said), std::string::npos) << c.said << ": " << message;
    }
}

} // namespace
} // namespace velqor::formats
