/*
 * Converts a module's network record and device parameters to JSON and applies such JSON back onto
 * them. Where a readable value could lose information, the export writes the raw bytes beside it.
 * The import takes the raw form first and lets the readable one replace it only where the two
 * disagree, so an untouched export restores the same bytes while an edited name or address still
 * takes effect. Both apply functions fill a copy and assign it to the target as their last step.
 * The load functions parse a file's text, run one of them and put the file's name in front of its
 * errors.
 */
#include "RecordJson.h"

#include "FormatError.h"
#include "StrictValues.h"

#include "Hex.h"
#include "Text936.h"
#include "TextParsers.h"
#include "ValueText.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace velqor::formats {

namespace {

std::string Hex(std::span<const uint8_t> bytes) {
    return FormatHex(bytes, "", HexCase::Lower);
}

// size counts bytes and the text has two digits for each, so a size of 4 needs exactly 8 digits. A
// value that is not a string is treated as empty text and, for a size above 0, fails with the
// length message. Callers rely on this check when they copy the result into a fixed field.
std::vector<uint8_t> RequireHex(const Json& value, size_t size, const std::string& what) {
    const std::string text = value.is_string() ? value.get<std::string>() : std::string();
    if (text.size() != 2 * size)
        throw FormatError(what + ": expected " + std::to_string(size) + " bytes of hexadecimal");
    auto bytes = ParseHex(text);
    if (!bytes)
        throw FormatError(what + ": '" + text + "' is not hexadecimal");
    return std::move(*bytes);
}

std::string RequireString(const Json& value, const std::string& what) {
    if (!value.is_string())
        throw FormatError(what + ": expected a text");
    return value.get<std::string>();
}

// A whole number within [min, max], given as a JSON number.
long long RequireWhole(const Json& value, long long min, long long max, const std::string& what) {
    const std::string range = std::to_string(min) + " to " + std::to_string(max);
    // The test is on the JSON type, not on the value: 2.0 and 1e2 are floating point to the
    // library and are refused although they are whole.
    if (!value.is_number_integer())
        throw FormatError(what + ": expected a whole number from " + range);
    // A number above the signed range arrives unsigned; it is out of range either way.
    const bool inRange =
        value.is_number_unsigned()
            ? value.get<unsigned long long>() <= static_cast<unsigned long long>(max)
            : value.get<long long>() >= min && value.get<long long>() <= max;
    // The unsigned branch compares with max alone, which is enough while min is not above 0, as in
    // the calls here. With a range of 0 to 255, 256 arrives unsigned and fails against max, while
    // -1 arrives signed and fails against min.
    if (!inRange)
        throw FormatError(what + ": " + value.dump() + " is outside " + range);
    return value.get<long long>();
}

// Only the top bit decides, so 0x80 and 0x81 both read as static. The name alone therefore cannot
// restore the byte, and the export carries both.
const char* IpModeName(uint8_t ipMode) {
    return (ipMode & 0x80) ? "static" : "dhcp";
}
// Every byte other than WORK_MODE_SERVER reads as client, so this name does not identify the byte
// either.
const char* WorkModeName(uint8_t workMode) {
    return workMode == WORK_MODE_SERVER ? "server" : "client";
}

// A name and the raw byte it came with: the byte is kept when it still means the
// name, so an edited name takes effect and an untouched one restores exactly.
template <typename NameOf>
uint8_t NamedByte(const Json& object, const char* nameKey, const char* byteKey, uint8_t current,
                  NameOf nameOf, uint8_t (*byteFor)(const std::string&, const std::string&),
                  const std::string& where) {
    // With ipModeByte 129 (0x81) and ipMode "static", the value becomes 0x81, already reads as
    // static and is kept. With "dhcp" in place of "static" the two disagree, and the byte from
    // byteFor replaces it. With the name alone, the current byte stays if it already means that
    // name; with neither key, current is returned unchanged.
    uint8_t value = current;
    if (object.contains(byteKey))
        value =
            static_cast<uint8_t>(RequireWhole(object[byteKey], 0, 255, JoinPath(where, byteKey)));
    if (object.contains(nameKey)) {
        const std::string what = JoinPath(where, nameKey);
        const std::string name = RequireString(object[nameKey], what);
        const uint8_t canonical = byteFor(name, what);
        if (nameOf(value) != name)
            value = canonical;
    }
    return value;
}

// Widening the float directly would show the digits of its binary value: 0.1f would come out as
// 0.10000000149011612. Going through the short text gives the double nearest to 0.1, which is
// written as 0.1 and still narrows to the same float.
Json FloatJson(float value) {
    // The shortest text that reads back to this float, as a JSON number.
    const std::string text = FormatParamFloat(value);
    return Json(std::strtod(text.c_str(), nullptr));
}

// The known entries become texts and other values become numbers, so 2 is written as "2" but 255
// as 255. ApplyDeviceJson picks its check by that JSON type and accepts both.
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

// Changes entry as it goes, so a throw can leave it half filled. That does no harm because
// ApplyNetJson passes a local entry and stores it only after this returns.
void ApplyConnection(const Json& object, ConnectionEntry& entry, const std::string& where) {
    if (!object.is_object())
        throw FormatError(where + ": expected an object");
    RequireKnownKeys(object, {"localPort", "targetPort", "targetAddress", "targetAddressField"},
                     where);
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
        // Whatever the hex holds at this position, it is set to zero, so the address text always
        // has an end inside the field.
        entry.targetAddress[TARGET_ADDRESS_MAX_TEXT] = 0;
    }
    // This has to come after targetAddressField, because the text is compared with the field as it
    // stands now. If both keys come from an untouched export, they agree and the imported bytes
    // stay. If only the text was edited, it differs from what the bytes read as and the field is
    // written anew.
    if (object.contains("targetAddress")) {
        const std::string what = where + ".targetAddress";
        const std::string text = RequireString(object["targetAddress"], what);
        // A text unchanged from what the field's bytes read as keeps those bytes,
        // even bytes code page 936 does not define (they read as U+FFFD, which
        // could never be written back).
        if (text != DecodeCp936(TargetAddressText(entry)))
            (void)SetTargetAddressText(entry, RequireTargetAddress(text, what)); // checked to fit
    }
}

} // namespace

// The match is exact, so "Static" is refused. The byte returned has to read back as the same name
// through IpModeName, or an export after the change would show the other mode.
uint8_t IpModeByteFor(const std::string& name, const std::string& what) {
    if (name == "static")
        return IP_MODE_STATIC;
    if (name == "dhcp")
        return IP_MODE_DHCP;
    throw FormatError(what + ": '" + name + "' is not static or dhcp");
}

// NamedByte takes this function and IpModeByteFor as plain function pointers, so their signatures
// have to stay in step with its byteFor parameter.
uint8_t WorkModeByteFor(const std::string& name, const std::string& what) {
    if (name == "server")
        return WORK_MODE_SERVER;
    if (name == "client")
        return WORK_MODE_CLIENT;
    throw FormatError(what + ": '" + name + "' is not server or client");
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
    // Every slot is written, unused ones included, because the import matches entries to slots by
    // their position in the list.
    for (size_t k = 0; k < CONNECTION_COUNT; ++k) {
        const ConnectionEntry entry = record.connection(k);
        Json c;
        c["localPort"] = entry.localPort;
        c["targetPort"] = entry.targetPort;
        c["targetAddress"] = DecodeCp936(TargetAddressText(entry));
        c["targetAddressField"] = Hex(entry.targetAddress);
        connections.push_back(std::move(c));
    }
    json["connections"] = std::move(connections);
    json["carriedA"] = Hex(record.carriedA());
    json["carriedB"] = Hex(record.carriedB());
    return json;
}

void ApplyNetJson(const Json& object, NetParamRecord& target, const std::string& where) {
    if (!object.is_object())
        throw FormatError((where.empty() ? "network parameters" : where) +
                          ": expected a JSON object");
    RequireKnownKeys(object,
                     {"format", "mac", "ipMode", "ipModeByte", "staticIp", "subnetMask", "gateway",
                      "maxConnections", "workMode", "workModeByte", "connections", "carriedA",
                      "carriedB"},
                     where);
    CheckFormat(object, where);
    if (object.contains("mac"))
        (void)RequireMacText(object["mac"], JoinPath(where, "mac"));
    // Call this only once the object is known to contain the key: operator[] on a const JSON
    // object has no defined result for a missing one.
    const auto address = [&](const char* key) {
        const std::string what = JoinPath(where, key);
        return RequireAddress(RequireString(object[key], what), what);
    };
    // Work on a copy so that a bad value leaves the record as it was.
    NetParamRecord record = target;
    // Runs even when neither key is present; NamedByte then hands back the current byte and the
    // setter stores the same value again. The work mode below is handled the same way.
    record.setIpMode(NamedByte(object, "ipMode", "ipModeByte", record.ipMode(), IpModeName,
                               IpModeByteFor, where));
    if (object.contains("staticIp"))
        record.setStaticIp(address("staticIp"));
    if (object.contains("subnetMask"))
        record.setSubnetMask(address("subnetMask"));
    if (object.contains("gateway"))
        record.setGateway(address("gateway"));
    if (object.contains("maxConnections"))
        record.setMaxConnections(static_cast<uint8_t>(
            RequireWhole(object["maxConnections"], 0, 255, JoinPath(where, "maxConnections"))));
    record.setWorkMode(NamedByte(object, "workMode", "workModeByte", record.workMode(),
                                 WorkModeName, WorkModeByteFor, where));
    if (object.contains("connections")) {
        const Json& list = object["connections"];
        const std::string what = JoinPath(where, "connections");
        // A shorter list is allowed: two entries change slots 0 and 1 and leave the others alone.
        // An empty object keeps its slot as it is, so [{}, {"localPort": 5000}] changes only slot
        // 1. The 8 in the message is written out and has to follow CONNECTION_COUNT by hand.
        if (!list.is_array() || list.size() > CONNECTION_COUNT)
            throw FormatError(what + ": expected a list of at most 8 entries");
        for (size_t k = 0; k < list.size(); ++k) {
            // The entry starts from what the slot holds, so keys left out keep their values, and
            // nothing reaches the record until setConnection.
            ConnectionEntry entry = record.connection(k);
            ApplyConnection(list[k], entry, what + "[" + std::to_string(k) + "]");
            record.setConnection(k, entry);
        }
    }
    if (object.contains("carriedA")) {
        const auto bytes = RequireHex(object["carriedA"], NetParamRecord::kCarriedASize,
                                      JoinPath(where, "carriedA"));
        std::copy(bytes.begin(), bytes.end(), record.carriedA().begin());
    }
    if (object.contains("carriedB")) {
        const auto bytes = RequireHex(object["carriedB"], NetParamRecord::kCarriedBSize,
                                      JoinPath(where, "carriedB"));
        std::copy(bytes.begin(), bytes.end(), record.carriedB().begin());
    }
    target = record;
}

// The keys follow the order of DEVICE_PARAMS, not of reported. A parameter that was not reported
// is left out rather than written with whatever the store holds, so loading the file later does
// not touch it. Reported ids without a table entry are ignored, and an empty list gives an object
// with the MAC alone.
Json DeviceParamsToJson(const Mac& mac, const DeviceParamStore& store,
                        const std::vector<int32_t>& reported) {
    Json json;
    json["mac"] = MacDashedText(mac);
    for (const DeviceParamInfo& param : DEVICE_PARAMS) {
        if (std::find(reported.begin(), reported.end(), param.id) == reported.end())
            continue;
        const std::string key(param.key);
        // A set floatMember marks a float parameter; otherwise byteMember is used, so each table
        // entry needs one of the two. ApplyDeviceJson makes the same choice, and the two have to
        // stay alike for an export to load again.
        if (param.floatMember)
            json[key] = FloatJson(store.*param.floatMember);
        else if (param.relay)
            json[key] = RelayJson(store.*param.byteMember);
        else
            json[key] = store.*param.byteMember;
    }
    return json;
}

void ApplyDeviceJson(const Json& object, DeviceParamStore& target, const std::string& where) {
    if (!object.is_object())
        throw FormatError((where.empty() ? "device parameters" : where) +
                          ": expected a JSON object");
    // Built on the first call and kept. It holds views, not copies, so the key texts in
    // DEVICE_PARAMS have to stay valid as long as this function is used. A parameter added to the
    // table is accepted here without further change.
    static const std::vector<std::string_view> known = [] {
        std::vector<std::string_view> keys{"format", "mac"};
        for (const DeviceParamInfo& param : DEVICE_PARAMS)
            keys.push_back(param.key);
        return keys;
    }();
    RequireKnownKeys(object, known, where);
    CheckFormat(object, where);
    if (object.contains("mac"))
        (void)RequireMacText(object["mac"], JoinPath(where, "mac"));
    DeviceParamStore store = target;
    for (const DeviceParamInfo& param : DEVICE_PARAMS) {
        const std::string key(param.key);
        if (!object.contains(key))
            continue;
        const Json& value = object[key];
        const std::string what = JoinPath(where, key);
        if (param.floatMember) {
            // Integers pass as well, so 5 and 5.0 are the same; RequireFloat then refuses a number
            // that a float cannot hold.
            if (!value.is_number())
                throw FormatError(what + ": expected a decimal number");
            store.*param.floatMember = RequireFloat(value.get<double>(), what);
        } else if (param.relay && value.is_string()) {
            // Only a relay parameter may be given as text. For another byte parameter a string
            // falls to the branch below, where RequireWhole refuses it: "5" fails and 5 passes.
            store.*param.byteMember = RequireRelay(value.get<std::string>(), what);
        } else {
            // Relay links may also come as the raw byte a module reported.
            store.*param.byteMember = static_cast<uint8_t>(RequireWhole(value, 0, 255, what));
        }
    }
    target = store;
}

// One parameter key is enough, and "mac" or "format" does not count. A file holding keys of both
// kinds is therefore taken for device parameters, and ApplyDeviceJson then refuses the network
// keys.
bool IsDeviceParamsDocument(const Json& json) {
    return json.is_object() && std::any_of(DEVICE_PARAMS.begin(), DEVICE_PARAMS.end(),
                                           [&](const DeviceParamInfo& param) {
                                               return json.contains(std::string(param.key));
                                           });
}

std::string NetRecordFileText(const Mac& mac, const NetParamRecord& record) {
    return DumpJson(Document(NetRecordToJson(mac, record)), 2) + "\n";
}

std::string DeviceParamsFileText(const Mac& mac, const DeviceParamStore& store,
                                 const std::vector<int32_t>& reported) {
    return DumpJson(Document(DeviceParamsToJson(mac, store, reported)), 2) + "\n";
}

namespace {

// The check's message, or the library's own for a value it would not convert,
// with the name of the file in front.
template <typename Apply> void Load(std::string_view text, const std::string& name, Apply apply) {
    // Parsing stays outside the try because ParseJson is given the name itself; inside, its errors
    // would get the name a second time.
    const Json json = ParseJson(text, name);
    try {
        apply(json);
    } catch (const FormatError& e) {
        // The apply functions run without a place here, so the file's name comes first: an array
        // in a.json gives "a.json: network parameters: expected a JSON object".
        throw FormatError(name + ": " + e.text());
    } catch (const Json::exception& e) {
        throw FormatError(name + ": " + JsonErrorReason(e));
    }
}

} // namespace

void LoadNetRecordFile(std::string_view text, const std::string& name, NetParamRecord& record) {
    Load(text, name, [&](const Json& json) { ApplyNetJson(json, record); });
}

void LoadDeviceParamsFile(std::string_view text, const std::string& name, DeviceParamStore& store) {
    Load(text, name, [&](const Json& json) { ApplyDeviceJson(json, store); });
}

} // namespace velqor::formats
