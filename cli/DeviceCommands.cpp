#include "CliError.h"
#include "Commands.h"
#include "DeviceParamFields.h"
#include "MacArgument.h"
#include "ModuleOps.h"

#include "protocol/TextParsers.h"
#include "protocol/ValueText.h"

#include <cstdio>
#include <iostream>

namespace velqor::cli {

namespace {

const DeviceParamField* FieldByKey(const std::string& key) {
    for (const auto& field : DEVICE_PARAM_FIELDS)
        if (key == field.key)
            return &field;
    return nullptr;
}

void PrintDeviceParams(const DeviceParamStore& store, const std::vector<int32_t>& reported) {
    for (const auto& field : DEVICE_PARAM_FIELDS) {
        if (std::find(reported.begin(), reported.end(), field.id) == reported.end())
            continue;
        std::string value;
        if (const float* f = store.floatField(field.id))
            value = FormatParamFloat(*f);
        else if (IsRelayParam(field.id) && *store.byteField(field.id) == 0)
            value = "none";
        else
            value = std::to_string(*store.byteField(field.id));
        std::printf("%-26s %s\n", field.label, value.c_str());
    }
    std::fflush(stdout);
}

Json DevicePatchFromOptions(const DeviceSetOptions& o) {
    Json patch = Json::object();
    if (!o.fromFile.empty())
        patch = ReadJsonFile(o.fromFile);
    if (!patch.is_object())
        throw BadValue("'" + o.fromFile + "' does not hold a JSON object");
    for (const auto& [key, text] : o.values) {
        const DeviceParamField* field = FieldByKey(key);
        const std::string what = std::string("--") + field->option;
        if (ParamTypeOf(field->id) == ParamType::Float) {
            patch[key] = static_cast<double>(RequireDecimal(text, what));
        } else if (IsRelayParam(field->id)) {
            patch[key] = RequireRelay(text, what);
        } else {
            const auto n = ParseStrictInteger(text, 0, 255);
            if (!n)
                throw BadValue(what + ": '" + text + "' is not a number from 0 to 255");
            patch[key] = *n;
        }
    }
    DeviceParamStore scratch;
    ApplyDeviceJson(patch, scratch);
    return patch;
}

} // namespace

int RunDeviceGet(const LinkOptions& linkOptions, const DeviceGetOptions& options) {
    const Mac mac = RequireMac(options.mac);
    ModuleLink link(linkOptions);
    const DeviceParamsReading reading = ReadDeviceParams(link, mac);
    const std::string missing = MissingDeviceParams(reading.reported);
    if (!missing.empty())
        std::cerr << "velqorctl: warning: the module did not report " << missing << "\n";
    if (options.json)
        std::cout << DeviceParamsToJson(mac, reading.store, reading.reported).dump(2) << "\n";
    else
        PrintDeviceParams(reading.store, reading.reported);
    return EXIT_OK;
}

int RunDeviceSet(const LinkOptions& linkOptions, const DeviceSetOptions& options) {
    const Mac mac = RequireMac(options.mac);
    const Json patch = DevicePatchFromOptions(options);
    ModuleLink link(linkOptions);
    std::cerr << "writing device parameters to " << MacDashedText(mac) << "\n";
    UpdateDeviceParams(link, mac, patch);
    std::cerr << "device parameters written\n";
    return EXIT_OK;
}

} // namespace velqor::cli
