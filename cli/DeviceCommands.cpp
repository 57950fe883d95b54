/*
 * Reads and writes a module's device parameters. A read prints what the module reported, as a
 * table or as JSON. A write first turns the --from file and the options into patches, each tried
 * on a scratch store, and opens the link only once they have passed. The update itself, and the
 * judgement of how it ended, are left to UpdateFromPatches and UpdateFailure.
 */
#include "CliError.h"
#include "Commands.h"
#include "JsonFile.h"
#include "MacArgument.h"
#include "ModuleOps.h"
#include "OutcomeText.h"
#include "Output.h"
#include "PartUpdate.h"
#include "UpdateReport.h"

#include "RecordJson.h"
#include "StrictValues.h"
#include "TerminalText.h"
#include "TextParsers.h"
#include "ValueText.h"

#include <cstdio>
#include <iostream>

namespace velqor::cli {

namespace {

// Lines follow the order of DEVICE_PARAMS, not that of the reply. Parameters missing from reported
// are left out, because the store's value for them did not come from the module.
std::string DeviceParamsText(const DeviceParamStore& store, const std::vector<int32_t>& reported) {
    std::string text;
    char line[128];
    for (const DeviceParamInfo& param : DEVICE_PARAMS) {
        if (std::find(reported.begin(), reported.end(), param.id) == reported.end())
            continue;
        // Each value in a form --OPTION takes back.
        std::string value;
        // floatMember is tested first because it also tells which member pointer is set; without
        // it byteMember is read. Only a relay turns 0 into a word: a relay of 0 prints "none", a
        // relay of 2 prints "2", and any other byte of 0 stays "0".
        if (param.floatMember)
            value = FormatParamFloat(store.*param.floatMember);
        else if (param.relay && store.*param.byteMember == 0)
            value = "none";
        else
            value = std::to_string(store.*param.byteMember);
        std::snprintf(line, sizeof line, "%-26s %s\n", std::string(param.label).c_str(),
                      value.c_str());
        text += line;
    }
    return text;
}

// Keys must be ones FindDeviceParamByKey knows, since its result is used unchecked. A key given
// twice keeps the later value.
Json OptionsPatch(const DeviceSetOptions& o) {
    Json patch = Json::object();
    for (const auto& [key, text] : o.values) {
        const DeviceParamInfo* param = FindDeviceParamByKey(key);
        const std::string what = "--" + std::string(param->option);
        if (param->type == ParamType::Float) {
            patch[key] = static_cast<double>(formats::RequireDecimal(text, what));
        } else if (param->relay) {
            patch[key] = formats::RequireRelay(text, what);
        } else {
            // The limits are those of one byte: 255 passes and 256 is refused.
            const auto n = ParseStrictInteger(text, 0, 255);
            if (!n)
                throw BadValue(what + ": '" + text + "' is not a number from 0 to 255");
            patch[key] = *n;
        }
    }
    // The filled store is dropped; the call is made for what it rejects, while nothing has been
    // sent yet.
    DeviceParamStore scratch;
    formats::ApplyDeviceJson(patch, scratch);
    return patch;
}

std::vector<Json> DevicePatches(const DeviceSetOptions& o, const Mac& mac) {
    return SetPatches(
        o.fromFile, mac,
        [](const Json& file) {
            DeviceParamStore scratch;
            formats::ApplyDeviceJson(file, scratch);
        },
        [&] { return OptionsPatch(o); });
}

} // namespace

int RunDeviceGet(const LinkOptions& linkOptions, const DeviceGetOptions& options) {
    const Mac mac = RequireMac(options.mac);
    // An interrupt ends the read with no temporary file left.
    CatchInterrupts();
    // Written only after the read has succeeded and committed last, so an exception on the way
    // leaves before commit().
    DataOutput out(options.output);
    ModuleLink link(linkOptions);
    const ops::PartValues reading = ReadShown(link, ops::Part::Device, mac);
    // An incomplete reading is still shown and still ends with EXIT_OK; the keys that are missing
    // go to stderr, apart from the data.
    if (!reading.complete()) {
        std::string missing;
        for (const std::string& key : reading.missing())
            missing += (missing.empty() ? "" : ", ") + key;
        std::cerr << "velqorctl: warning: the module did not report " << missing << "\n";
    }
    out.write(options.json ? formats::DeviceParamsFileText(mac, reading.store, reading.reported)
                           : DeviceParamsText(reading.store, reading.reported));
    out.commit();
    return EXIT_OK;
}

int RunDeviceSet(const LinkOptions& linkOptions, const DeviceSetOptions& options) {
    const Mac mac = RequireMac(options.mac);
    const std::vector<Json> patches = DevicePatches(options, mac);
    // Tested before the link is made, so a call without changes opens no socket.
    if (patches.empty()) {
        std::cerr << "nothing to change: no --from file and no option given; nothing sent\n";
        return EXIT_OK;
    }
    ModuleLink link(linkOptions);
    const PartUpdate update = UpdateFromPatches(link, ops::Part::Device, mac, patches,
                                                {.force = options.force, .where = {}},
                                                WritingLine("device parameters", mac));
    // A failure comes back as a value and is thrown here, so the confirmation below is reached
    // only when there was none.
    if (auto failure = UpdateFailure(link, ops::Part::Device, mac, update, false))
        throw *failure;
    std::cerr << UpdateConfirmation("device parameters", mac, update.result) << "\n";
    return EXIT_OK;
}

} // namespace velqor::cli
