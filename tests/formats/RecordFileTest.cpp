// The backup files as both tools write and read them: the same bytes from the
// window and from velqorctl, and a record restored exactly from them.

#include "FormatError.h"
#include "RecordJson.h"

#include "Text936.h"
#include "TextParsers.h"

#include <gtest/gtest.h>

#include <string>

namespace velqor::formats {
namespace {

// Pins the text of the two backup files and checks that loading restores what was saved. Record
// and Store build fixed sample values; the layout tests compare their file text with complete
// literals, so a change in spacing, field order or number format shows up. The loading tests feed
// that text, or a faulty one, to a target that already holds values and then compare the whole
// target. Telling the two kinds of file apart is checked last.
const Mac kMac{0x02, 0, 0, 0, 0, 0x01};

NetParamRecord Record() {
    NetParamRecord record;
    record.setIpMode(IP_MODE_STATIC);
    record.setStaticIp(ParseDottedQuad("192.168.0.101"));
    record.setSubnetMask(ParseDottedQuad("255.255.255.0"));
    record.setGateway(ParseDottedQuad("192.168.0.1"));
    record.setMaxConnections(8);
    record.setWorkMode(WORK_MODE_SERVER);
    // connection gives an entry that is copied here, so the changes reach the record only through
    // setConnection at the end.
    const auto set = [&](size_t k, const char* address, uint16_t local, uint16_t target) {
        ConnectionEntry entry = record.connection(k);
        // The address is stored in code page 936: the two characters of entry 3 become the bytes
        // d6 f7 bb fa, which the expected file shows in hex.
        EXPECT_TRUE(SetTargetAddressText(entry, *EncodeCp936(address)));
        entry.localPort = local;
        entry.targetPort = target;
        record.setConnection(k, entry);
    };
    set(0, "192.168.0.166", 502, 502);
    set(3, "主机", 503, 1502);
    // Counting values make a lost or swapped byte visible in the file: 01 to 06 here and b0 to b6
    // in the second block.
    for (uint8_t i = 0; i < NetParamRecord::kCarriedASize; ++i)
        record.carriedA()[i] = static_cast<uint8_t>(i + 1);
    for (uint8_t i = 0; i < NetParamRecord::kCarriedBSize; ++i)
        record.carriedB()[i] = static_cast<uint8_t>(0xB0 + i);
    return record;
}

// The four relay bytes cover each way a relay is written: 0 as "none", 1 and 2 as texts, and 255,
// which has no name, as a bare number.
DeviceParamStore Store() {
    DeviceParamStore store;
    store.modbusAddress = 1;
    store.tempUpper = 30.0f;
    store.tempLower = 10.0f;
    store.tempHyst = 1.0f;
    store.tempUpperRelay = 1;
    store.tempLowerRelay = 0;
    store.humUpper = 80.0f;
    store.humLower = 20.0f;
    store.humHyst = 2.0f;
    store.humUpperRelay = 2;
    store.humLowerRelay = 255;
    store.tempCalib = -0.5f;
    // 0.1 has no exact binary form. The file must show 0.1 and not the longer digits that the
    // float has once widened to a double.
    store.humCalib = 0.1f;
    return store;
}

std::vector<int32_t> EveryId() {
    std::vector<int32_t> ids;
    for (const DeviceParamInfo& param : DEVICE_PARAMS)
        ids.push_back(param.id);
    return ids;
}

// There is no comma or line break at the end, because the expected text joins the entries itself
// and the last one takes no comma.
const std::string kEmptyEntry = R"(    {
      "localPort": 0,
      "targetPort": 0,
      "targetAddress": "",
      "targetAddressField": "000000000000000000000000000000000000000000000000000000000000"
    })";

// Decoded values stand beside raw ones: "static" with byte 128 and "server" with 83, the code of
// 'S'. All eight connections are written, the six unused ones included, so a connection's place in
// the list is its index.
TEST(RecordFile, TheNetworkFileIsLaidOutExactlyAsDocumented) {
    const std::string expected = R"({
  "format": 1,
  "mac": "02-00-00-00-00-01",
  "ipMode": "static",
  "ipModeByte": 128,
  "staticIp": "192.168.0.101",
  "subnetMask": "255.255.255.0",
  "gateway": "192.168.0.1",
  "maxConnections": 8,
  "workMode": "server",
  "workModeByte": 83,
  "connections": [
    {
      "localPort": 502,
      "targetPort": 502,
      "targetAddress": "192.168.0.166",
      "targetAddressField": "3139322e3136382e302e3136360000000000000000000000000000000000"
    },
)" + kEmptyEntry + ",\n" + kEmptyEntry +
                                 R"(,
    {
      "localPort": 503,
      "targetPort": 1502,
      "targetAddress": "主机",
      "targetAddressField": "d6f7bbfa0000000000000000000000000000000000000000000000000000"
    },
)" + kEmptyEntry + ",\n" + kEmptyEntry +
                                 ",\n" + kEmptyEntry + ",\n" + kEmptyEntry + R"(
  ],
  "carriedA": "010203040506",
  "carriedB": "b0b1b2b3b4b5b6"
}
)";
    EXPECT_EQ(NetRecordFileText(kMac, Record()), expected);
}

// modbusAddress comes last although Store sets it first: the order follows the ids passed in,
// which EveryId takes from the catalogue.
TEST(RecordFile, TheDeviceFileListsWhatWasReportedInCatalogueOrder) {
    EXPECT_EQ(DeviceParamsFileText(kMac, Store(), EveryId()), R"({
  "format": 1,
  "mac": "02-00-00-00-00-01",
  "tempUpper": 30.0,
  "tempLower": 10.0,
  "tempHysteresis": 1.0,
  "tempUpperRelay": "1",
  "tempLowerRelay": "none",
  "humUpper": 80.0,
  "humLower": 20.0,
  "humHysteresis": 2.0,
  "humUpperRelay": "2",
  "humLowerRelay": 255,
  "tempCalibration": -0.5,
  "humCalibration": 0.1,
  "modbusAddress": 1
}
)");
    // A value whose id is not passed is left out, even though the store holds one for it.
    EXPECT_EQ(DeviceParamsFileText(kMac, Store(), {PARAM_HUM_UPPER}),
              "{\n  \"format\": 1,\n  \"mac\": \"02-00-00-00-00-01\",\n  \"humUpper\": 80.0\n}\n");
}

TEST(RecordFile, ALoadedFileRestoresWhatWasSavedExactly) {
    NetParamRecord record; // another module's: every byte different
    // A byte that the load forgot would still be 0xEE and fail the comparison; a zeroed record
    // could hide it.
    record.bytes.fill(0xEE);
    LoadNetRecordFile(NetRecordFileText(kMac, Record()), "'m.json'", record);
    EXPECT_EQ(record.bytes, Record().bytes);

    DeviceParamStore store;
    LoadDeviceParamsFile(DeviceParamsFileText(kMac, Store(), EveryId()), "'d.json'", store);
    EXPECT_EQ(store, Store());
}

TEST(RecordFile, ARefusedFileIsNamedAndChangesNothing) {
    // The row with format 2 also has a valid gateway, so it shows that the format is refused
    // before any value reaches the record.
    const struct {
        std::string text;
        const char* said;
    } cases[] = {
        {"{\"gateway\": ", "'m.json' is not valid JSON"},
        {"[]", "'m.json': network parameters: expected a JSON object"},
        {R"({"gateway": "10.0.0.256"})", "'m.json': gateway: '10.0.0.256' is not an IPv4 address"},
        {R"({"format": 2, "gateway": "10.0.0.1"})", "'m.json': format: 2 is newer"},
        {std::string(40, '[') + std::string(40, ']'), "'m.json' nests objects and lists deeper"},
    };
    for (const auto& c : cases) {
        NetParamRecord record = Record();
        try {
            LoadNetRecordFile(c.text, "'m.json'", record);
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const FormatError& e) {
            // rfind with position 0 matches only at the start, so the message has to open with the
            // file's name.
            EXPECT_EQ(std::string(e.what()).rfind(c.said, 0), 0u) << e.what();
        }
        EXPECT_EQ(record.bytes, Record().bytes) << c.text;
    }
    DeviceParamStore store = Store();
    // 1e39 is a valid double but lies above the largest float, about 3.4e38, so it has to be
    // refused and not stored as infinity.
    EXPECT_THROW(LoadDeviceParamsFile(R"({"tempUpper": 1e39})", "'d.json'", store), FormatError);
    EXPECT_EQ(store, Store());
}

TEST(RecordFile, ADocumentNamingADeviceParameterIsADeviceFile) {
    // One device key is enough, even beside a network key or with a bad value. A key found in
    // neither row of parameters, such as mac or format, decides nothing, and a list or text that
    // merely contains the name is no device file.
    const struct {
        const char* text;
        bool device;
    } cases[] = {
        {R"({"format": 1, "humUpper": 80})", true},
        // The device checks then refuse the network key.
        {R"({"staticIp": "10.0.0.1", "tempLower": "cold"})", true},
        {R"({"format": 1, "mac": "02-00-00-00-00-01"})", false},
        {R"({"staticIp": "10.0.0.1"})", false},
        {R"(["humUpper"])", false},
        {R"("humUpper")", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsDeviceParamsDocument(ParseJson(c.text, "'f.json'")), c.device) << c.text;
}

} // namespace
} // namespace velqor::formats
