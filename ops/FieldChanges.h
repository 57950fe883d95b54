#pragma once
// What differs between two readings of a module, field by field, as the JSON
// of the record files names the fields.

#include "JsonDocument.h"

#include "DeviceParams.h"
#include "NetParamRecord.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velqor::ops {

// One field a change touches, with its value before and after (null where the
// field is missing on one side).
struct FieldChange {
    std::string field; // "staticIp", "connections[0].targetPort", "tempUpper"
    formats::Json from;
    formats::Json to;
};

std::vector<FieldChange> NetChanges(const NetParamRecord& before, const NetParamRecord& after);
std::vector<FieldChange> DeviceChanges(const DeviceParamStore& before,
                                       const DeviceParamStore& after);
// Two readings that may list different parameters: a parameter only one of
// them reported is a change too.
std::vector<FieldChange> DeviceChanges(const DeviceParamStore& before,
                                       const std::vector<int32_t>& reportedBefore,
                                       const DeviceParamStore& after,
                                       const std::vector<int32_t>& reportedAfter);

} // namespace velqor::ops
