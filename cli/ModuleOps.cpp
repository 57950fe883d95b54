#include "ModuleOps.h"

#include "CliError.h"
#include "DeviceParamFields.h"

#include "net/HostAddresses.h"
#include "protocol/ConfigFrame.h"

#include <algorithm>
#include <map>

namespace velqor::cli {

bool IsReplyFrom(std::span<const uint8_t> datagram, uint8_t command, const Mac& mac) {
    return HasValidEnvelope(datagram, LEAD_REPLY) && datagram[3] == command &&
           datagram.size() >= 4 + mac.size() + 1 &&
           std::equal(mac.begin(), mac.end(), datagram.begin() + 4);
}

std::vector<FoundModule> SearchModules(ModuleLink& link, std::chrono::milliseconds collectFor) {
    link.send(EncodeSearchRequest());
    const auto deadline = Clock::now() + collectFor;
    std::map<Mac, FoundModule> byMac;
    // One look-up per interface, not per reply: a big LAN answers in thousands.
    std::map<int, std::string> interfaceNames;
    while (auto datagram = link.next(deadline)) {
        if (!HasValidEnvelope(datagram->bytes, LEAD_REPLY) || datagram->bytes[3] != CMD_SEARCH)
            continue;
        const auto entry = DecodeSearchReply(datagram->bytes);
        if (!entry)
            continue;
        FoundModule& found = byMac[entry->mac];
        // The latest reply wins, as in the window's list.
        found.entry = *entry;
        auto [name, added] = interfaceNames.try_emplace(datagram->interfaceIndex);
        if (added)
            name->second = net::InterfaceName(datagram->interfaceIndex);
        const std::string& adapter = name->second;
        if (!adapter.empty() && std::find(found.adapters.begin(), found.adapters.end(), adapter) ==
                                    found.adapters.end())
            found.adapters.push_back(adapter);
    }
    std::vector<FoundModule> modules;
    for (auto& [mac, found] : byMac)
        modules.push_back(std::move(found));
    std::stable_sort(modules.begin(), modules.end(), [](const auto& a, const auto& b) {
        return a.entry.address < b.entry.address;
    });
    return modules;
}

NetParamRecord ReadNetRecord(ModuleLink& link, const Mac& mac) {
    NetParamRecord record;
    link.request(
        EncodeReadNetRequest(mac),
        [&](std::span<const uint8_t> d) {
            return IsReplyFrom(d, CMD_READ_NET, mac) && DecodeReadNetReply(d, mac, record);
        },
        "the network parameter read of " + MacDashedText(mac));
    return record;
}

void WriteNetRecord(ModuleLink& link, const Mac& mac, const NetParamRecord& record) {
    uint8_t status = 0;
    link.request(
        EncodeWriteNetRequest(record, mac),
        [&](std::span<const uint8_t> d) {
            if (!IsReplyFrom(d, CMD_WRITE_NET, mac))
                return false;
            const auto result = WriteNetResultStatus(d);
            if (result)
                status = *result;
            return result.has_value();
        },
        "the network parameter write of " + MacDashedText(mac));
    if (status != 1)
        throw CliError(EXIT_REFUSED, MacDashedText(mac) +
                                         " refused the network parameters (status " +
                                         std::to_string(status) + ")");
}

DeviceParamsReading ReadDeviceParams(ModuleLink& link, const Mac& mac) {
    DeviceParamsReading reading;
    const DeviceParamList list = StandardDeviceParamList();
    link.request(
        EncodeDeviceParamRequest(mac, PARAM_OP_READ, list, reading.store),
        [&](std::span<const uint8_t> d) {
            if (!IsReplyFrom(d, CMD_DEVICE_PARAMS, mac))
                return false;
            DeviceParamStore store;
            std::vector<int32_t> reported;
            if (HandleDeviceParamReply(d, store, &reported) != DeviceParamResult::ReadCompleted)
                return false;
            reading.store = store;
            reading.reported = std::move(reported);
            return true;
        },
        "the device parameter read of " + MacDashedText(mac));
    return reading;
}

void WriteDeviceParams(ModuleLink& link, const Mac& mac, const DeviceParamStore& store) {
    const DeviceParamList list = StandardDeviceParamList();
    link.request(
        EncodeDeviceParamRequest(mac, PARAM_OP_WRITE, list, store),
        [&](std::span<const uint8_t> d) {
            DeviceParamStore scratch;
            return IsReplyFrom(d, CMD_DEVICE_PARAMS, mac) &&
                   HandleDeviceParamReply(d, scratch) == DeviceParamResult::WriteAcknowledged;
        },
        "the device parameter write of " + MacDashedText(mac));
}

std::string MissingDeviceParams(const std::vector<int32_t>& reported) {
    std::string names;
    for (const auto& field : DEVICE_PARAM_FIELDS)
        if (std::find(reported.begin(), reported.end(), field.id) == reported.end())
            names += (names.empty() ? "" : ", ") + std::string(field.key);
    return names;
}

void UpdateNetRecord(ModuleLink& link, const Mac& mac, const Json& patch) {
    NetParamRecord record = ReadNetRecord(link, mac);
    ApplyNetJson(patch, record);
    WriteNetRecord(link, mac, record);
}

void UpdateDeviceParams(ModuleLink& link, const Mac& mac, const Json& patch) {
    DeviceParamsReading reading = ReadDeviceParams(link, mac);
    const std::string missing = MissingDeviceParams(reading.reported);
    if (!missing.empty())
        throw CliError(EXIT_NO_REPLY,
                       MacDashedText(mac) + " did not report " + missing + "; nothing written");
    ApplyDeviceJson(patch, reading.store);
    WriteDeviceParams(link, mac, reading.store);
}

} // namespace velqor::cli
