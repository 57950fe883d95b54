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
// first; a bad one, or a key the format does not have, throws CliError (exit 2)
// naming it (after where, its place in a plan: "modules[3].net"), and the record
// is then unchanged. "mac" and "format" are checked but change nothing.
void ApplyNetJson(const Json& object, NetParamRecord& record, const std::string& where = {});

// The parameters the module reported.
Json DeviceParamsToJson(const Mac& mac, const DeviceParamStore& store,
                        const std::vector<int32_t>& reported);

// As ApplyNetJson, for device parameters.
void ApplyDeviceJson(const Json& object, DeviceParamStore& store, const std::string& where = {});

// Strict conversions of one typed value; throw CliError (exit 2) naming `what`.
uint32_t RequireAddress(std::string_view text, std::string_view what);
uint16_t RequirePort(std::string_view text, std::string_view what);
// A complete decimal number that a 32-bit float holds as a finite value.
float RequireDecimal(std::string_view text, std::string_view what);
// A number from a file, by the same rule.
float RequireFloat(double value, std::string_view what);
// none, 1 or 2, or the raw byte 0-255 a module may hold (255: no entry chosen).
uint8_t RequireRelay(std::string_view text, std::string_view what);
// UTF-8 text to a target address field's code page 936 bytes (at most 29).
std::vector<uint8_t> RequireTargetAddress(std::string_view text, std::string_view what);
// A MAC text as "net get --json" writes it (any of the forms a MAC argument takes).
Mac RequireMacText(const Json& value, const std::string& what);

} // namespace velqor::cli
