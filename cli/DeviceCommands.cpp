#include "CliError.h"
#include "Commands.h"
#include "MacArgument.h"
#include "ModuleOps.h"

#include "TextParsers.h"
#include "ValueText.h"

#include <cstdio>
#include <iostream>

namespace velqor::cli {

namespace {

void PrintDeviceParams(const DeviceParamStore& store, const std::vector<int32_t>& reported) {
    for (const DeviceParamInfo& param : DEVICE_PARAMS) {
        if (std::find(reported.begin(), reported.end(), param.id) == reported.end())
            continue;
        std::string value;
        if (param.floatMember)
            value = FormatParamFloat(store.*param.floatMember);
        else if (param.relay && store.*param.byteMember == 0)
            value = "none";
        else
            value = std::to_string(store.*param.byteMember);
        std::printf("%-26s %s\n", std::string(param.label).c_str(), value.c_str());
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
        const DeviceParamInfo* param = FindDeviceParamByKey(key);
        const std::string what = "--" + std::string(param->option);
        if (param->type == ParamType::Float) {
            patch[key] = static_cast<double>(RequireDecimal(text, what));
        } else if (param->relay) {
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
