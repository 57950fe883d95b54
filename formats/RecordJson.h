#pragma once
// A module's network record and device parameters as JSON: the backup files
// `velqorctl net get --json` and `device get --json` write and the window saves
// and loads, byte for byte the same. docs/record-format.md describes them.

#include "JsonDocument.h"

#include "DeviceParams.h"
#include "Mac.h"
#include "NetParamRecord.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velqor::formats {

// Every field, with the raw bytes needed to restore the record exactly.
Json NetRecordToJson(const Mac& mac, const NetParamRecord& record);

// Applies the fields the object has onto the record. Each value is checked
// first; a bad one, or a key the format does not have, throws FormatError
// naming it (after where, its place in a plan: "modules[3].net"), and the
// record is then unchanged. "mac" and "format" are checked but change nothing.
void ApplyNetJson(const Json& object, NetParamRecord& record, const std::string& where = {});

// The byte a mode's name stands for; FormatError naming what for any other name.
uint8_t IpModeByteFor(const std::string& name, const std::string& what);
uint8_t WorkModeByteFor(const std::string& name, const std::string& what);

// The parameters the module reported.
Json DeviceParamsToJson(const Mac& mac, const DeviceParamStore& store,
                        const std::vector<int32_t>& reported);

// As ApplyNetJson, for device parameters.
void ApplyDeviceJson(const Json& object, DeviceParamStore& store, const std::string& where = {});

// The whole file as it is written: the document with "format" first, indented
// by two spaces, ending with a line break.
std::string NetRecordFileText(const Mac& mac, const NetParamRecord& record);
std::string DeviceParamsFileText(const Mac& mac, const DeviceParamStore& store,
                                 const std::vector<int32_t>& reported);

// A document naming at least one device parameter is a device parameter file;
// anything else is taken for a network record, whose checks then say what is
// wrong with it.
[[nodiscard]] bool IsDeviceParamsDocument(const Json& json);

// A file's text applied onto what a module holds: the keys it has change their
// fields, the others stay. FormatError (starting with name) when the text or a
// value is refused; the record or store is then unchanged.
void LoadNetRecordFile(std::string_view text, const std::string& name, NetParamRecord& record);
void LoadDeviceParamsFile(std::string_view text, const std::string& name, DeviceParamStore& store);

} // namespace velqor::formats
