#include "CliError.h"
#include "Commands.h"
#include "MacArgument.h"
#include "ModuleOps.h"

#include <cstdio>
#include <iostream>

namespace velqor::cli {

namespace {

struct PlannedModule {
    Mac mac{};
    std::optional<Json> net;
    std::optional<Json> device;
};

// The whole plan is checked before anything is sent.
std::vector<PlannedModule> ReadPlan(const std::string& path) {
    const Json plan = ReadJsonFile(path);
    if (!plan.is_object() || !plan.contains("modules") || !plan["modules"].is_array())
        throw BadValue("'" + path + "': expected an object with a \"modules\" list");
    std::vector<PlannedModule> modules;
    for (size_t i = 0; i < plan["modules"].size(); ++i) {
        const Json& item = plan["modules"][i];
        const std::string where = "modules[" + std::to_string(i) + "]";
        if (!item.is_object() || !item.contains("mac") || !item["mac"].is_string())
            throw BadValue(where + ": expected an object with a \"mac\"");
        PlannedModule planned;
        planned.mac = RequireMac(item["mac"].get<std::string>(), where + ".mac");
        try {
            if (item.contains("net")) {
                NetParamRecord scratch;
                ApplyNetJson(item["net"], scratch);
                planned.net = item["net"];
            }
            if (item.contains("device")) {
                DeviceParamStore scratch;
                ApplyDeviceJson(item["device"], scratch);
                planned.device = item["device"];
            }
        } catch (const CliError& e) {
            throw BadValue(where + " (" + MacDashedText(planned.mac) + "): " + e.what());
        }
        if (!planned.net && !planned.device)
            throw BadValue(where + ": nothing to write (give \"net\" and/or \"device\")");
        for (const auto& earlier : modules)
            if (earlier.mac == planned.mac)
                throw BadValue(where + ": " + MacDashedText(planned.mac) + " is planned twice");
        modules.push_back(std::move(planned));
    }
    return modules;
}

void ApplyOne(ModuleLink& link, const PlannedModule& planned) {
    if (planned.net)
        UpdateNetRecord(link, planned.mac, *planned.net);
    if (planned.device)
        UpdateDeviceParams(link, planned.mac, *planned.device);
}

std::string Parts(const PlannedModule& planned) {
    if (planned.net && planned.device)
        return "network, device";
    return planned.net ? "network" : "device";
}

} // namespace

int RunApply(const LinkOptions& linkOptions, const ApplyOptions& options) {
    const auto plan = ReadPlan(options.planFile);
    if (options.dryRun) {
        for (const auto& planned : plan) {
            std::cout << MacDashedText(planned.mac) << " would write";
            if (planned.net)
                std::cout << " network " << planned.net->dump();
            if (planned.device)
                std::cout << " device " << planned.device->dump();
            std::cout << "\n";
        }
        std::cout << plan.size() << " modules planned, nothing sent\n";
        return EXIT_OK;
    }

    ModuleLink link(linkOptions);
    size_t failed = 0;
    bool refused = false;
    for (const auto& planned : plan) {
        try {
            ApplyOne(link, planned);
            std::cout << MacDashedText(planned.mac) << " ok (" << Parts(planned) << ")\n";
        } catch (const CliError& e) {
            ++failed;
            refused = refused || e.code() == EXIT_REFUSED;
            std::cout << MacDashedText(planned.mac) << " FAILED: " << e.what() << "\n";
        }
        std::cout.flush();
    }
    std::cout << plan.size() << " modules: " << plan.size() - failed << " ok, " << failed
              << " failed\n";
    if (failed == 0)
        return EXIT_OK;
    return refused ? EXIT_REFUSED : EXIT_NO_REPLY;
}

} // namespace velqor::cli
