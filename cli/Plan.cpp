/*
 * Checks an apply plan and takes it apart into one entry per module. ParsePlan checks the outer
 * object, then ParseModule handles each item and moves its changes out. Everything runs inside
 * CheckInput, which is given the input's name, and the first fault ends the parsing.
 */
#include "Plan.h"

#include "CliError.h"
#include "JsonFile.h"

#include "RecordJson.h"
#include "StrictValues.h"

#include <cstdint>
#include <unordered_map>

namespace velqor::cli {

namespace {

PlannedModule ParseModule(Json& item, const std::string& where) {
    if (!item.is_object())
        throw BadValue(where + ": expected an object with a \"mac\"");
    formats::RequireKnownKeys(item, {"mac", "net", "device"}, where);
    if (!item.contains("mac"))
        throw BadValue(where + ": no \"mac\"");
    PlannedModule planned;
    planned.mac = formats::RequireMacText(item["mac"], where + ".mac");
    if (item.contains("net")) {
        // Applied to a throwaway record just to have the values checked; the JSON itself is what
        // the plan keeps.
        NetParamRecord scratch;
        formats::ApplyNetJson(item["net"], scratch, where + ".net");
        planned.net = std::move(item["net"]);
    }
    if (item.contains("device")) {
        DeviceParamStore scratch;
        formats::ApplyDeviceJson(item["device"], scratch, where + ".device");
        planned.device = std::move(item["device"]);
    }
    // A module with a MAC alone is taken as a mistake. An empty "net" object still counts as
    // given.
    if (!planned.net && !planned.device)
        throw BadValue(where + ": nothing to write (give \"net\" and/or \"device\")");
    return planned;
}

} // namespace

std::vector<PlannedModule> ParsePlan(Json plan, const std::string& name) {
    std::vector<PlannedModule> modules;
    CheckInput(name, [&] {
        if (!plan.is_object() || !plan.contains("modules") || !plan["modules"].is_array())
            throw BadValue("expected an object with a \"modules\" list");
        formats::RequireKnownKeys(plan, {"format", "modules"}, "");
        formats::CheckFormat(plan, "");
        Json& items = plan["modules"];
        modules.reserve(items.size());
        // Where each MAC was first planned: one hash look-up per module, not a scan.
        std::unordered_map<uint64_t, size_t> firstAt;
        firstAt.reserve(items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            const std::string where = "modules[" + std::to_string(i) + "]";
            PlannedModule planned = ParseModule(items[i], where);
            // try_emplace leaves an existing entry alone, so first points at the earlier module: a
            // MAC in modules[0] and modules[3] is reported at modules[3], naming modules[0].
            const auto [first, added] = firstAt.try_emplace(MacNumber(planned.mac), i);
            if (!added)
                throw BadValue(where + ".mac: " + MacDashedText(planned.mac) +
                               " is already planned in modules[" + std::to_string(first->second) +
                               "]");
            modules.push_back(std::move(planned));
        }
    });
    return modules;
}

} // namespace velqor::cli
