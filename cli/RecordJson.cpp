/*
 * Converts network records and device parameters to JSON and back. The writing side puts raw bytes
 * next to readable names, so that a saved module can be restored exactly. The reading side changes
 * just the keys that are present, works on a copy and assigns it at the end, so a bad value leaves
 * the target untouched. The Require helpers either return a checked value or throw a BadValue that
 * names the place. Where a raw and a readable form are both given, the raw one is applied first
 * and the readable one corrects it.
 */
#include "RecordJson.h"

#include "CliError.h"

#include "Hex.h"
#include "Text936.h"
#include "TextParsers.h"
#include "ValueText.h"

#include <cstdio>
#include <cstdlib>

namespace velqor::cli {

namespace {

std::string Hex(std::span<const uint8_t> bytes) {
    return FormatHex(bytes, "", HexCase::Lower);
}

// A value that is not a string is treated as empty text, so it fails the length test and gets the
// same message. The exact length matters to callers, which copy the result into fields of fixed
// size.
std::vector<uint8_t> RequireHex(const Json& value, size_t size, const std::string& what) {
    const std::string text = value.is_string() ? value.get<std::string>() : std::string();
    if (text.size() != 2 * size)
        throw BadValue(what + ": expected " + std::to_string(size) + " bytes of hexadecimal");
    auto bytes = ParseHex(text);
    if (!bytes)
        throw BadValue(what + ": '" + text + "' is not hexadecimal");
    return std::move(*bytes);
}

std::string RequireString(const Json& value, const std::string& what) {
    if (!value.is_string())
        throw BadValue(what + ": expected a text");
    return value.get<std::string>();
}

// A whole number within [min, max], given as a JSON number.
long long RequireWhole(const Json& value, long long min, long long max, const std::string& what) {
    // A number written with a fraction, such as 3.0, is refused too, since the JSON library holds
    // it as floating point.
    if (!value.is_number_integer())
        throw BadValue(what + ": expected a whole number from " + std::to_string(min) + " to " +
                       std::to_string(max));
    const long long n = value.get<long long>();
    if (n < min || n > max)
        throw BadValue(what + ": " + std::to_string(n) + " is outside " + std::to_string(min) +
                       " to " + std::to_string(max));
    // The range is what lets callers cast the result to a smaller type without loss, as with 0 to
    // 255 for a byte.
    return n;
}

// Only the top bit counts, so different bytes share a name: 0x80 and 0x81 are both "static", 0x01
// is "dhcp".
const char* IpModeName(uint8_t ipMode) {
    return (ipMode & 0x80) ? "static" : "dhcp";
}
// Every byte other than WORK_MODE_SERVER reads as "client", so the name alone cannot restore the
// byte.
const char* WorkModeName(uint8_t workMode) {
    return workMode == WORK_MODE_SERVER ? "server" : "client";
}

// A name and the raw byte it came with: the byte is kept when it still means the
// name, so an edited name takes effect and an untouched one restores exactly.
template <typename NameOf>
uint8_t NamedByte(const Json& object, const char* nameKey, const char* byteKey, uint8_t current,
                  NameOf nameOf, uint8_t (*byteFor)(const std::string&)) {
    // With neither key present the current byte comes back unchanged, so callers need no test of
    // their own.
    uint8_t value = current;
    if (object.contains(byteKey))
        value = static_cast<uint8_t>(RequireWhole(object[byteKey], 0, 255, byteKey));
    if (object.contains(nameKey)) {
        const std::string name = RequireString(object[nameKey], nameKey);
        const uint8_t canonical = byteFor(name);
        // Take a byte of 129 (0x81) for ipMode: with the name "static" it stays 129, because it
        // already means that. With the name edited to "dhcp" it becomes IP_MODE_DHCP.
        if (nameOf(value) != name)
            value = canonical;
    }
    return value;
}

// Accepts just the two names IpModeName gives. The pair must stay in step, or a saved file could
// not be read back.
uint8_t IpModeByteFor(const std::string& name) {
    if (name == "static")
        return IP_MODE_STATIC;
    if (name == "dhcp")
        return IP_MODE_DHCP;
    throw BadValue("ipMode: '" + name + "' is not static or dhcp");
}

uint8_t WorkModeByteFor(const std::string& name) {
    if (name == "server")
        return WORK_MODE_SERVER;
    if (name == "client")
        return WORK_MODE_CLIENT;
    throw BadValue("workMode: '" + name + "' is not server or client");
}

Json FloatJson(float value) {
    // The shortest text that reads back to this float, as a JSON number.
    const std::string text = FormatParamFloat(value);
    // Converting the float directly would show its rounding: 0.1f would appear as
    // 0.10000000149011612 instead of 0.1.
    return Json(std::strtod(text.c_str(), nullptr));
}

// The texts are those RequireRelay accepts. A number is taken back by ApplyDeviceJson as a raw
// byte, so both forms survive a round trip.
Json RelayJson(uint8_t value) {
    switch (value) {
    case 0:
        return "none";
    case 1:
        return "1";
    case 2:
        return "2";
    default:
        return value; // a value no relay entry stands for, kept as it came
    }
}

// Changes the entry in place, key by key, so a fault can leave it half changed. That does no harm
// to the record, as the caller passes a copy and stores it only afterwards.
void ApplyConnection(const Json& object, ConnectionEntry& entry, const std::string& where) {
    if (!object.is_object())
        throw BadValue(where + ": expected an object");
    if (object.contains("localPort"))
        entry.localPort = static_cast<uint16_t>(
            RequireWhole(object["localPort"], 0, 65535, where + ".localPort"));
    if (object.contains("targetPort"))
        entry.targetPort = static_cast<uint16_t>(
            RequireWhole(object["targetPort"], 0, 65535, where + ".targetPort"));
    if (object.contains("targetAddressField")) {
        const auto field = RequireHex(object["targetAddressField"], TARGET_ADDRESS_FIELD,
                                      where + ".targetAddressField");
        std::copy(field.begin(), field.end(), entry.targetAddress.begin());
        // The byte after the longest possible text is set to zero whatever the hexadecimal held,
        // so the text in the field has an end.
        entry.targetAddress[TARGET_ADDRESS_MAX_TEXT] = 0;
    }
    if (object.contains("targetAddress")) {
        const auto text =
            RequireTargetAddress(RequireString(object["targetAddress"], where + ".targetAddress"),
                                 where + ".targetAddress");
        const auto current = TargetAddressText(entry);
        // Compared with the text now in the entry, which may have come from the raw field just
        // above. If they are equal nothing is written, and the raw bytes behind the text are kept.
        if (!std::equal(text.begin(), text.end(), current.begin(), current.end()))
            (void)SetTargetAddressText(entry, text); // checked to fit above
    }
}

} // namespace

uint32_t RequireAddress(std::string_view text, std::string_view what) {
    if (const auto value = ParseStrictDottedQuad(text))
        return *value;
    throw BadValue(std::string(what) + ": '" + std::string(text) +
                   "' is not an IPv4 address (four numbers 0-255 joined by dots)");
}

// Port 0 is accepted, as the message says.
uint16_t RequirePort(std::string_view text, std::string_view what) {
    if (const auto value = ParseStrictPort(text))
        return *value;
    throw BadValue(std::string(what) + ": '" + std::string(text) +
                   "' is not a port (a number from 0 to 65535)");
}

// Narrowed to float, the type the parameters are stored in, so digits beyond its precision are
// lost.
float RequireDecimal(std::string_view text, std::string_view what) {
    if (const auto value = ParseStrictDecimal(text))
        return static_cast<float>(*value);
    throw BadValue(std::string(what) + ": '" + std::string(text) + "' is not a decimal number");
}

// The match is exact: "0" is refused, even though "none" stands for 0.
uint8_t RequireRelay(std::string_view text, std::string_view what) {
    if (text == "none")
        return 0;
    if (text == "1")
        return 1;
    if (text == "2")
        return 2;
    throw BadValue(std::string(what) + ": '" + std::string(text) + "' is not none, 1 or 2");
}

// Tries the conversion first and looks for the cause only if it fails. The order of the tests
// follows from that: the size is known only for text the code page can carry, and once the size
// fits too, a zero byte is the cause left.
std::vector<uint8_t> RequireTargetAddress(std::string_view text, std::string_view what) {
    if (auto bytes = TargetAddressBytes(text))
        return *bytes;
    const std::string quoted = std::string(what) + ": '" + std::string(text) + "'";
    const auto size = Cp936ByteCount(text);
    if (!size)
        throw BadValue(quoted + " holds characters code page 936 cannot carry");
    // The limit counts bytes and not characters: a Chinese character takes two in code page 936.
    if (*size > TARGET_ADDRESS_MAX_TEXT)
        throw BadValue(quoted + " takes " + std::to_string(*size) + " bytes; at most " +
                       std::to_string(TARGET_ADDRESS_MAX_TEXT) + " fit");
    throw BadValue(std::string(what) + ": a target address cannot hold a zero byte");
}

Json NetRecordToJson(const Mac& mac, const NetParamRecord& record) {
    Json json;
    json["mac"] = MacDashedText(mac);
    json["ipMode"] = IpModeName(record.ipMode());
    json["ipModeByte"] = record.ipMode();
    json["staticIp"] = FormatDottedQuad(record.staticIp());
    json["subnetMask"] = FormatDottedQuad(record.subnetMask());
    json["gateway"] = FormatDottedQuad(record.gateway());
    json["maxConnections"] = record.maxConnections();
    json["workMode"] = WorkModeName(record.workMode());
    json["workModeByte"] = record.workMode();
    Json connections = Json::array();
    // Writes every entry, used or not, because ApplyNetJson matches entries by their position in
    // the list.
    for (size_t k = 0; k < CONNECTION_COUNT; ++k) {
        const ConnectionEntry entry = record.connection(k);
        Json c;
        c["localPort"] = entry.localPort;
        c["targetPort"] = entry.targetPort;
        c["targetAddress"] = DecodeCp936(TargetAddressText(entry));
        // The whole field as raw bytes, including what follows the text, which the readable
        // address above cannot show.
        c["targetAddressField"] = Hex(entry.targetAddress);
        connections.push_back(std::move(c));
    }
    json["connections"] = std::move(connections);
    json["carriedA"] = Hex(record.carriedA());
    json["carriedB"] = Hex(record.carriedB());
    return json;
}

// Keys that are not known here are passed over, among them the "mac" that NetRecordToJson writes.
void ApplyNetJson(const Json& object, NetParamRecord& target) {
    if (!object.is_object())
        throw BadValue("network parameters: expected a JSON object");
    // Work on a copy so that a bad value leaves the record as it was.
    NetParamRecord record = target;
    record.setIpMode(
        NamedByte(object, "ipMode", "ipModeByte", record.ipMode(), IpModeName, IpModeByteFor));
    if (object.contains("staticIp"))
        record.setStaticIp(
            RequireAddress(RequireString(object["staticIp"], "staticIp"), "staticIp"));
    if (object.contains("subnetMask"))
        record.setSubnetMask(
            RequireAddress(RequireString(object["subnetMask"], "subnetMask"), "subnetMask"));
    if (object.contains("gateway"))
        record.setGateway(RequireAddress(RequireString(object["gateway"], "gateway"), "gateway"));
    if (object.contains("maxConnections"))
        record.setMaxConnections(
            static_cast<uint8_t>(RequireWhole(object["maxConnections"], 0, 255, "maxConnections")));
    record.setWorkMode(NamedByte(object, "workMode", "workModeByte", record.workMode(),
                                 WorkModeName, WorkModeByteFor));
    if (object.contains("connections")) {
        const Json& list = object["connections"];
        // A shorter list is fine: the connections beyond its end keep their values.
        if (!list.is_array() || list.size() > CONNECTION_COUNT)
            throw BadValue("connections: expected a list of at most 8 entries");
        for (size_t k = 0; k < list.size(); ++k) {
            // Starts from the present entry, so an object with just "localPort" changes nothing
            // else in it.
            ConnectionEntry entry = record.connection(k);
            ApplyConnection(list[k], entry, "connections[" + std::to_string(k) + "]");
            record.setConnection(k, entry);
        }
    }
    if (object.contains("carriedA")) {
        const auto bytes =
            RequireHex(object["carriedA"], NetParamRecord::kCarriedASize, "carriedA");
        // RequireHex has made sure of the size, so the copy stays within its own stretch of the
        // record.
        std::copy(bytes.begin(), bytes.end(), record.bytes.begin() + NetParamRecord::kCarriedA);
    }
    if (object.contains("carriedB")) {
        const auto bytes =
            RequireHex(object["carriedB"], NetParamRecord::kCarriedBSize, "carriedB");
        std::copy(bytes.begin(), bytes.end(), record.bytes.begin() + NetParamRecord::kCarriedB);
    }
    target = record;
}

// Follows the order of DEVICE_PARAMS, not that of reported.
Json DeviceParamsToJson(const Mac& mac, const DeviceParamStore& store,
                        const std::vector<int32_t>& reported) {
    Json json;
    json["mac"] = MacDashedText(mac);
    for (const DeviceParamInfo& param : DEVICE_PARAMS) {
        // The store has a member for the parameter even if the module did not report it; leaving
        // it out keeps such a value from passing as the module's own.
        if (std::find(reported.begin(), reported.end(), param.id) == reported.end())
            continue;
        const std::string key(param.key);
        // floatMember is null for parameters held as a byte, and this decides which member pointer
        // may be used.
        if (param.floatMember)
            json[key] = FloatJson(store.*param.floatMember);
        else if (param.relay)
            json[key] = RelayJson(store.*param.byteMember);
        else
            json[key] = store.*param.byteMember;
    }
    return json;
}

void ApplyDeviceJson(const Json& object, DeviceParamStore& target) {
    if (!object.is_object())
        throw BadValue("device parameters: expected a JSON object");
    DeviceParamStore store = target;
    for (const DeviceParamInfo& param : DEVICE_PARAMS) {
        const std::string key(param.key);
        // A missing key leaves the parameter as it was in the target.
        if (!object.contains(key))
            continue;
        const Json& value = object[key];
        if (param.floatMember) {
            // Whole numbers pass as well: 25 is stored as 25.0.
            if (!value.is_number())
                throw BadValue(key + ": expected a decimal number");
            store.*param.floatMember = static_cast<float>(value.get<double>());
        } else if (param.relay && value.is_string()) {
            // Only the text form goes through the relay names. A number such as 7 takes the branch
            // below and is kept as it is.
            store.*param.byteMember = RequireRelay(value.get<std::string>(), key);
        } else {
            // Relay links may also come as the raw byte a module reported.
            store.*param.byteMember = static_cast<uint8_t>(RequireWhole(value, 0, 255, key));
        }
    }
    // Reached only when every key given was good, so one bad value also holds back those before
    // it.
    target = store;
}

} // namespace velqor::cli
