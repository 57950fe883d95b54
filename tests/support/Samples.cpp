/*
 * Builds the stores, records and bytes that tests compare against, as new objects on each call, so
 * a test may change its own. Stores are listed field by field or derived from another store.
 * Network records go through ShownRecord() and the record's setters, or start from a computed byte
 * pattern. WriteNetExampleFrame() spells its bytes out instead, so that it does not depend on
 * those setters.
 */
#include "Samples.h"

#include "ByteWriter.h"
#include "Text936.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <iterator>
#include <ostream>
#include <stdexcept>
#include <string>

namespace velqor {

// Sits in velqor, not velqor::test, because GoogleTest finds PrintTo through the namespace of the
// argument's type.
void PrintTo(const DeviceParamStore& store, std::ostream* os) {
    for (const DeviceParamInfo& param : DEVICE_PARAMS) {
        *os << param.key << '=';
        if (param.floatMember) {
            // The bits tell apart values that print alike, such as not-a-numbers with different
            // payloads. std::hex stays in force on the stream, so without std::dec a later byte
            // field of 255 would print as ff.
            const float value = store.*param.floatMember;
            *os << value << " (0x" << std::hex << FloatBits(value) << std::dec << ") ";
        } else {
            *os << int{store.*param.byteMember} << ' ';
        }
    }
}

namespace test {

namespace {

// A sample whose text does not fit is a mistake in the samples: it throws, which
// fails the test that asked for it.
void SetTarget(ConnectionEntry& entry, std::span<const uint8_t> text) {
    if (!SetTargetAddressText(entry, text))
        throw std::logic_error("a sample's target address does not fit its field");
}

// The fields the network page shows, in record order.
struct Shown {
    uint8_t ipMode;
    uint32_t staticIp;
    uint32_t subnetMask;
    uint32_t gateway;
    uint8_t maxConnections;
    uint8_t workMode;
};

// One connection entry: its ports and its target address text.
struct Connection {
    // Ports are size_t so that sums such as 600 + k need no cast in the braces; ShownRecord()
    // narrows them to 16 bits, so they must stay within 65535.
    size_t localPort;
    size_t targetPort;
    Bytes address;
};

// A record holding shown, and in entry k what connection(k) gives; every other
// byte zero.
NetParamRecord ShownRecord(const Shown& shown,
                           const std::function<Connection(size_t)>& connection) {
    NetParamRecord record;
    record.setIpMode(shown.ipMode);
    record.setStaticIp(shown.staticIp);
    record.setSubnetMask(shown.subnetMask);
    record.setGateway(shown.gateway);
    record.setMaxConnections(shown.maxConnections);
    record.setWorkMode(shown.workMode);
    for (size_t k = 0; k < CONNECTION_COUNT; ++k) {
        const Connection c = connection(k);
        ConnectionEntry entry;
        entry.localPort = static_cast<uint16_t>(c.localPort);
        entry.targetPort = static_cast<uint16_t>(c.targetPort);
        SetTarget(entry, c.address);
        record.setConnection(k, entry);
    }
    return record;
}

Bytes Cp936(const std::string& text) {
    const auto bytes = EncodeCp936(text);
    if (!bytes)
        throw std::logic_error("a sample's text has no code page 936 form: " + text);
    return *bytes;
}

} // namespace

// The stores below give their fields in declaration order: temperature upper
// limit, lower limit, hysteresis, upper relay, lower relay; the same five for
// humidity; temperature and humidity calibration; Modbus address.

DeviceParamStore SentinelStore() {
    // Each value is 100 plus the field's position, so a stray one can be traced: 107 is the
    // seventh field, the humidity lower limit.
    return {101.0f, 102.0f, 103.0f, 104,    105,    106.0f, 107.0f,
            108.0f, 109,    110,    111.0f, 112.0f, 113};
}

// Must agree with WRITE_EXAMPLE_BLOCK: 30.0f has the bits 0x41F00000, which stand there low byte
// first as 00 00 F0 41.
DeviceParamStore WriteExampleStore() {
    return {30.0f, 10.0f, 1.0f, 1, 0, 80.0f, 20.0f, 2.0f, 2, 0, -0.5f, 0.0f, 1};
}

DeviceParamStore TypicalStore() {
    return {35.5f, 5.0f, 0.5f, 2, 1, 85.0f, 15.0f, 1.5f, 0, 2, 0.5f, -1.0f, 9};
}

// Under == a not-a-number differs from itself and -0.0f equals 0.0f, so only a comparison of bits
// can tell that these two came back unchanged.
DeviceParamStore EdgeStore() {
    // The upper temperature relay 3 has no entry; the temperature calibration is a
    // not-a-number with a payload.
    return {30.0f,
            25.25f,
            0.25f,
            3,
            2,
            0.1f,
            123456.789f,
            0.001f,
            RELAY_NONE_SELECTED,
            0,
            std::bit_cast<float>(0x7FC01234u),
            -0.0f,
            255};
}

DeviceParamStore CaptureStore() {
    // The other eleven fields follow WriteExampleStore(), so a change there changes this sample
    // too.
    DeviceParamStore store = WriteExampleStore();
    store.humLowerRelay = RELAY_NONE_SELECTED;
    store.humCalib = 0.25f;
    return store;
}

DeviceParamStore WithReadReplyExample(DeviceParamStore store) {
    store.tempUpper = 25.5f;
    store.modbusAddress = 3;
    return store;
}

Bytes PatternRecord() {
    Bytes record(NET_RECORD_SIZE);
    // The remainder is 0 to 250, so a byte is 1 to 251 and never zero: i = 0 gives 1, i = 1 gives
    // 38, i = 7 gives 9. As 251 is prime, values repeat only after 251 bytes.
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<uint8_t>(1 + (i * 37) % 251);
    return record;
}

NetParamRecord TerminatedPatternRecord() {
    const Bytes pattern = PatternRecord();
    NetParamRecord record;
    std::copy(pattern.begin(), pattern.end(), record.bytes.begin());
    // Has to follow the copy, since the pattern itself holds no zero to end an address.
    for (const size_t t : TARGET_ADDRESS_TERMINATORS)
        record.bytes[t] = 0;
    return record;
}

NetParamRecord TypicalRecord() {
    // Addresses are written high byte first: 0x0A010203 is 10.1.2.3. Entry 7 gets ports 607 and
    // 707 and the target 10.1.0.27.
    return ShownRecord(
        {IP_MODE_STATIC, 0x0A010203, 0xFFFF0000, 0x0A010001, 2, WORK_MODE_SERVER}, [](size_t k) {
            return Connection{600 + k, 700 + k, Text("10.1.0." + std::to_string(20 + k))};
        });
}

NetParamRecord StartUpRecord() {
    // 192.168.0.9/24, gateway 192.168.0.1.
    return ShownRecord({IP_MODE_STATIC, 0xC0A80009, 0xFFFFFF00, 0xC0A80001, 8, WORK_MODE_SERVER},
                       [](size_t k) {
                           return Connection{2000 + k, 2000 + k, Text("192.168.0.166")};
                       });
}

Bytes WriteNetExampleFrame() {
    Bytes address = Hex("31 39 32 2E 31 36 38 2E 30 2E 31 36 36"); // "192.168.0.166"
    address.resize(30, 0x00);
    Bytes frame = Concat({Hex("AA 01 33 04 0A 1B 2C 00 00 01 80 09 00 A8 C0 01 00 A8 C0 00 FF FF"
                              "FF 00 00 00 00 00 00 08 D0 07 D0 07"),
                          address});
    for (uint8_t k = 1; k < 8; ++k) {
        // Entry k has port 2000 + k twice; up to k = 7 the low byte only reaches 0xD7, so the high
        // byte stays 0x07.
        const uint8_t low = static_cast<uint8_t>(0xD0 + k);
        frame.insert(frame.end(), {low, 0x07, low, 0x07});
        frame.insert(frame.end(), address.begin(), address.end());
    }
    const Bytes tail = Hex("53 00 00 00 00 00 00 00 40");
    frame.insert(frame.end(), tail.begin(), tail.end());
    return frame;
}

NetParamRecord CaptureRecord() {
    // 192.168.0.101/24, gateway 192.168.0.1.
    NetParamRecord record = ShownRecord(
        {IP_MODE_STATIC, 0xC0A80065, 0xFFFFFF00, 0xC0A80001, 8, WORK_MODE_SERVER}, [](size_t k) {
            // Entry 3, for example, has ports 2003 and 3003 and the target 10.0.0.3. Entry 7's
            // three characters take two bytes each in code page 936.
            const std::string text = k == 0   ? "192.168.0.166"
                                     : k == 7 ? "主机七"
                                              : "10.0.0." + std::to_string(k);
            return k == 0 ? Connection{502, 502, Cp936(text)}
                          : Connection{2000 + k, 3000 + k, Cp936(text)};
        });
    // The carried bytes are nonzero and differ from one another, so a lost or shifted one shows.
    const uint8_t carriedA[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0xAA};
    std::copy(std::begin(carriedA), std::end(carriedA),
              record.bytes.begin() + NetParamRecord::kCarriedA);
    // Bytes after a terminator travel as they are.
    record.bytes[NetParamRecord::kConnections + 4 + 20] = 0x7E;
    const uint8_t carriedB[] = {0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11};
    std::copy(std::begin(carriedB), std::end(carriedB),
              record.bytes.begin() + NetParamRecord::kCarriedB);
    return record;
}

} // namespace test
} // namespace velqor
