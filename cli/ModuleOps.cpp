#include "ModuleOps.h"

#include "CliError.h"

#include "HostAddresses.h"
#include "ParamBlock.h"
#include "RecordJson.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace velqor::cli {

SearchResult SearchModules(ModuleLink& link, std::chrono::milliseconds perRound, int maxRounds) {
    std::map<std::pair<Mac, uint32_t>, FoundModule> found;
    // One look-up per interface, not per reply: a big LAN answers in thousands.
    std::map<int, std::string> interfaceNames;
    SearchResult result;
    while (result.rounds < maxRounds) {
        ++result.rounds;
        size_t added = 0;
        for (HeardModule& heard : link.searchFor(perRound)) {
            auto [it, isNew] = found.try_emplace({heard.entry.mac, heard.entry.address});
            added += isNew ? 1 : 0;
            FoundModule& module = it->second;
            // The latest reply wins, as in the window's list.
            module.entry = std::move(heard.entry);
            auto [name, named] = interfaceNames.try_emplace(heard.interfaceIndex);
            if (named)
                name->second = net::InterfaceName(heard.interfaceIndex);
            const std::string& adapter = name->second;
            if (!adapter.empty() && std::find(module.adapters.begin(), module.adapters.end(),
                                              adapter) == module.adapters.end())
                module.adapters.push_back(adapter);
        }
        if (Interrupted()) {
            result.interrupted = true;
            break;
        }
        if (added == 0)
            break;
    }
    for (auto& [key, module] : found)
        result.modules.push_back(std::move(module));
    // The map is ordered by MAC: neighbours with one MAC share it.
    for (size_t i = 1; i < result.modules.size(); ++i) {
        if (result.modules[i].entry.mac == result.modules[i - 1].entry.mac)
            result.modules[i].sharedMac = result.modules[i - 1].sharedMac = true;
    }
    std::stable_sort(
        result.modules.begin(), result.modules.end(),
        [](const auto& a, const auto& b) { return a.entry.address < b.entry.address; });
    return result;
}

NetParamRecord ReadNetRecord(ModuleLink& link, const Mac& mac) {
    const Reply reply = link.await(link.exchange().readNetRecord(mac));
    return std::get<ReadNetReply>(reply).record;
}

void WriteNetRecord(ModuleLink& link, const Mac& mac, const NetParamRecord& record) {
    const Reply reply = link.await(link.exchange().writeNetRecord(mac, record));
    const uint8_t status = std::get<WriteNetResult>(reply).status;
    if (status != 1)
        throw CliError(EXIT_REFUSED, MacDashedText(mac) +
                                         " refused the network parameters (status " +
                                         std::to_string(status) + ")");
}

DeviceParamsReading ReadDeviceParams(ModuleLink& link, const Mac& mac) {
    const Reply reply = link.await(link.exchange().readDeviceParams(mac));
    const auto& elements = std::get<DeviceParamReply>(reply).elements;
    DeviceParamsReading reading;
    ApplyParamElements(elements, reading.store);
    reading.reported = ElementIds(elements);
    return reading;
}

void WriteDeviceParams(ModuleLink& link, const Mac& mac, const DeviceParamStore& store) {
    // The answer is a write acknowledgement: the exchange takes nothing else for it.
    (void)link.await(link.exchange().writeDeviceParams(mac, store));
}

std::string MissingDeviceParams(const std::vector<int32_t>& reported) {
    std::string names;
    for (const DeviceParamInfo& param : DEVICE_PARAMS)
        if (std::find(reported.begin(), reported.end(), param.id) == reported.end())
            names += (names.empty() ? "" : ", ") + std::string(param.key);
    return names;
}

namespace {

// Leaf by leaf, "connections[0].targetPort" for a field in a list entry. A raw
// byte is not listed when the name it belongs to is: the name says it better.
void Compare(const Json& before, const Json& after, const std::string& where,
             std::vector<FieldChange>& changes) {
    if (before.is_object() && after.is_object()) {
        for (const auto& [key, value] : after.items()) {
            const std::string field = where.empty() ? key : where + "." + key;
            if (!before.contains(key)) {
                changes.push_back({field, nullptr, value});
                continue;
            }
            const bool byteOfChangedName =
                (key == "ipModeByte" && before["ipMode"] != after["ipMode"]) ||
                (key == "workModeByte" && before["workMode"] != after["workMode"]) ||
                (key == "targetAddressField" && before["targetAddress"] != after["targetAddress"]);
            if (!byteOfChangedName)
                Compare(before[key], value, field, changes);
        }
        return;
    }
    if (before.is_array() && after.is_array() && before.size() == after.size()) {
        for (size_t i = 0; i < after.size(); ++i)
            Compare(before[i], after[i], where + "[" + std::to_string(i) + "]", changes);
        return;
    }
    // NaN never equals itself, but an unchanged NaN is no change.
    const bool bothNan = before.is_number_float() && after.is_number_float() &&
                         std::isnan(before.get<double>()) && std::isnan(after.get<double>());
    if (before != after && !bothNan)
        changes.push_back({where, before, after});
}

std::vector<FieldChange> Changes(Json before, Json after) {
    before.erase("mac");
    after.erase("mac");
    std::vector<FieldChange> changes;
    Compare(before, after, "", changes);
    return changes;
}

std::vector<int32_t> EveryParameter() {
    std::vector<int32_t> ids;
    for (const DeviceParamInfo& param : DEVICE_PARAMS)
        ids.push_back(param.id);
    return ids;
}

// A write that may have been taken although its acknowledgement never came:
// the read-back decides. True when the acknowledgement was lost.
template <typename Write> bool WriteTolerantOfLostAcknowledgement(Write write) {
    try {
        write();
        return false;
    } catch (const CliError& e) {
        if (e.code() != EXIT_NO_REPLY)
            throw;
        return true;
    }
}

// The read-back after a write: the values written, or a CliError.
template <typename Read, typename Same>
void ConfirmByReadBack(UpdateResult& result, const std::string& part, const Mac& mac, Read read,
                       Same same) {
    try {
        if (same(read()))
            return;
    } catch (const CliError& e) {
        if (e.code() != EXIT_NO_REPLY)
            throw;
        if (result.acknowledgementLost)
            throw CliError(EXIT_NO_REPLY,
                           "the " + part + " write of " + MacDashedText(mac) +
                               " got no acknowledgement and the read-back no reply: it may or "
                               "may not have been taken");
        result.notReadBack = true;
        return;
    }
    if (result.acknowledgementLost)
        throw CliError(EXIT_NO_REPLY, "the " + part + " write of " + MacDashedText(mac) +
                                          " got no acknowledgement and the module still holds "
                                          "other values: it was not taken");
    throw CliError(EXIT_REFUSED, MacDashedText(mac) + " acknowledged the " + part +
                                     " write but reads back other values");
}

template <typename Read> auto FirstRead(Read read) {
    try {
        return read();
    } catch (const CliError& e) {
        if (e.code() == EXIT_NO_REPLY)
            throw NotAnswering(EXIT_NO_REPLY, e.what());
        throw;
    }
}

} // namespace

std::vector<FieldChange> NetChanges(const NetParamRecord& before, const NetParamRecord& after) {
    return Changes(formats::NetRecordToJson(Mac{}, before), formats::NetRecordToJson(Mac{}, after));
}

std::vector<FieldChange> DeviceChanges(const DeviceParamStore& before,
                                       const DeviceParamStore& after) {
    const auto ids = EveryParameter();
    return Changes(formats::DeviceParamsToJson(Mac{}, before, ids),
                   formats::DeviceParamsToJson(Mac{}, after, ids));
}

UpdateResult UpdateNetRecord(ModuleLink& link, const Mac& mac, std::span<const Json> patches,
                             bool dryRun) {
    const NetParamRecord current = FirstRead([&] { return ReadNetRecord(link, mac); });
    NetParamRecord wanted = current;
    for (const Json& patch : patches)
        formats::ApplyNetJson(patch, wanted);
    UpdateResult result;
    if (wanted == current)
        return result;
    result.changes = NetChanges(current, wanted); // every byte belongs to a field
    if (dryRun)
        return result;
    result.acknowledgementLost =
        WriteTolerantOfLostAcknowledgement([&] { WriteNetRecord(link, mac, wanted); });
    ConfirmByReadBack(
        result, "network parameter", mac, [&] { return ReadNetRecord(link, mac); },
        [&](const NetParamRecord& back) { return back == wanted; });
    result.written = true;
    return result;
}

UpdateResult UpdateDeviceParams(ModuleLink& link, const Mac& mac, std::span<const Json> patches,
                                bool dryRun) {
    const DeviceParamsReading reading = FirstRead([&] { return ReadDeviceParams(link, mac); });
    const std::string missing = MissingDeviceParams(reading.reported);
    if (!missing.empty())
        throw CliError(EXIT_NO_REPLY,
                       MacDashedText(mac) + " did not report " + missing + "; nothing written");
    DeviceParamStore wanted = reading.store;
    for (const Json& patch : patches)
        formats::ApplyDeviceJson(patch, wanted);
    UpdateResult result;
    if (wanted == reading.store)
        return result;
    result.changes = DeviceChanges(reading.store, wanted);
    if (dryRun)
        return result;
    result.acknowledgementLost =
        WriteTolerantOfLostAcknowledgement([&] { WriteDeviceParams(link, mac, wanted); });
    ConfirmByReadBack(
        result, "device parameter", mac, [&] { return ReadDeviceParams(link, mac).store; },
        [&](const DeviceParamStore& back) { return back == wanted; });
    result.written = true;
    return result;
}

} // namespace velqor::cli
