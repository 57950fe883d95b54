#include "FieldChanges.h"

#include "RecordJson.h"

#include <cmath>

namespace velqor::ops {

using formats::Json;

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
        for (const auto& [key, value] : before.items())
            if (!after.contains(key))
                changes.push_back({where.empty() ? key : where + "." + key, value, nullptr});
        return;
    }
    if (before.is_array() && after.is_array() && before.size() == after.size()) {
        for (size_t i = 0; i < after.size(); ++i)
            Compare(before[i], after[i], where + "[" + std::to_string(i) + "]", changes);
        return;
    }
    // The JSON library calls NaN neither equal nor unequal to anything; a
    // module's NaN is a value: unchanged it is no change, to or from a number it is.
    const auto isNan = [](const Json& value) {
        return value.is_number_float() && std::isnan(value.get<double>());
    };
    const bool differs =
        isNan(before) || isNan(after) ? isNan(before) != isNan(after) : before != after;
    if (differs)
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

} // namespace

std::vector<FieldChange> NetChanges(const NetParamRecord& before, const NetParamRecord& after) {
    // Both sides get the same blank Mac{}, so only the records themselves can differ.
    return Changes(formats::NetRecordToJson(Mac{}, before), formats::NetRecordToJson(Mac{}, after));
}

std::vector<FieldChange> DeviceChanges(const DeviceParamStore& before,
                                       const DeviceParamStore& after) {
    // The same ids on both sides, so a difference can come only from the values in the stores, not
    // from which parameters were reported.
    const auto ids = EveryParameter();
    return DeviceChanges(before, ids, after, ids);
}

std::vector<FieldChange> DeviceChanges(const DeviceParamStore& before,
                                       const std::vector<int32_t>& reportedBefore,
                                       const DeviceParamStore& after,
                                       const std::vector<int32_t>& reportedAfter) {
    return Changes(formats::DeviceParamsToJson(Mac{}, before, reportedBefore),
                   formats::DeviceParamsToJson(Mac{}, after, reportedAfter));
}

} // namespace velqor::ops
