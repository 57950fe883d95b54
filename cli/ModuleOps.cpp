#include "ModuleOps.h"

#include "CliError.h"

#include "HostAddresses.h"
#include "ParamBlock.h"

#include <algorithm>
#include <map>

namespace velqor::cli {

std::vector<FoundModule> SearchModules(ModuleLink& link, std::chrono::milliseconds collectFor) {
    std::map<Mac, FoundModule> byMac;
    // One look-up per interface, not per reply: a big LAN answers in thousands.
    std::map<int, std::string> interfaceNames;
    for (HeardModule& heard : link.searchFor(collectFor)) {
        FoundModule& found = byMac[heard.entry.mac];
        // The latest reply wins, as in the window's list.
        found.entry = std::move(heard.entry);
        auto [name, added] = interfaceNames.try_emplace(heard.interfaceIndex);
        if (added)
            name->second = net::InterfaceName(heard.interfaceIndex);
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
