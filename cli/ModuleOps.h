#pragma once
// The exchanges velqorctl has with modules, each a request and its answer:
// search, network record read/write, device parameters read/write.

#include "ModuleLink.h"
#include "RecordJson.h"

#include "DeviceParams.h"
#include "Discovery.h"
#include "Mac.h"
#include "NetParamRecord.h"

#include <chrono>
#include <vector>

namespace velqor::cli {

struct FoundModule {
    DeviceEntry entry;
    std::vector<std::string> adapters; // interfaces it answered through
};

// Broadcasts one search and collects replies for the given time; one entry per
// MAC, sorted by IP address.
std::vector<FoundModule> SearchModules(ModuleLink& link, std::chrono::milliseconds collectFor);

NetParamRecord ReadNetRecord(ModuleLink& link, const Mac& mac);
// Throws CliError with EXIT_REFUSED when the module answers with a status other than 1.
void WriteNetRecord(ModuleLink& link, const Mac& mac, const NetParamRecord& record);

struct DeviceParamsReading {
    DeviceParamStore store;
    std::vector<int32_t> reported; // identifiers the module sent
};
DeviceParamsReading ReadDeviceParams(ModuleLink& link, const Mac& mac);
void WriteDeviceParams(ModuleLink& link, const Mac& mac, const DeviceParamStore& store);

// JSON keys of the parameters missing from reported, joined by ", ".
std::string MissingDeviceParams(const std::vector<int32_t>& reported);

// Read, apply the checked patch, write, wait for the answer. The device update
// throws, with nothing written, when the module did not report every parameter:
// a write carries all thirteen and must not invent one.
void UpdateNetRecord(ModuleLink& link, const Mac& mac, const Json& patch);
void UpdateDeviceParams(ModuleLink& link, const Mac& mac, const Json& patch);

} // namespace velqor::cli
