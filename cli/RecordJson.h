#pragma once
// Network records and device parameters as JSON, and the strict checks that
// turn typed or filed values into them. The format is documented in docs/cli.md.

#include "DeviceParams.h"
#include "Mac.h"
#include "NetParamRecord.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace velqor::cli {

using Json = nlohmann::ordered_json;

// Every field, with the raw bytes needed to restore the record exactly.
Json NetRecordToJson(const Mac& mac, const NetParamRecord& record);

// Applies the fields the object has onto the record. Each value is checked
// first; a bad one throws CliError (exit 2) naming it, and the record is then
// unchanged. A "mac" key is ignored.
void ApplyNetJson(const Json& object, NetParamRecord& record);

// The parameters the module reported.
Json DeviceParamsToJson(const Mac& mac, const DeviceParamStore& store,
                        const std::vector<int32_t>& reported);

// As ApplyNetJson, for device parameters.
void ApplyDeviceJson(const Json& object, DeviceParamStore& store);

// Strict conversions of one typed value; throw CliError (exit 2) naming `what`.
uint32_t RequireAddress(std::string_view text, std::string_view what);
uint16_t RequirePort(std::string_view text, std::string_view what);
float RequireDecimal(std::string_view text, std::string_view what);
uint8_t RequireRelay(std::string_view text, std::string_view what);
// UTF-8 text to a target address field's code page 936 bytes (at most 29).
std::vector<uint8_t> RequireTargetAddress(std::string_view text, std::string_view what);

} // namespace velqor::cli
