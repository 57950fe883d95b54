#include "ModuleTargets.h"

#include <algorithm>

namespace velqor::cli {

std::vector<ops::ReportTarget> ModuleTargets(const std::vector<Mac>& macs, bool all,
                                             const ops::SearchResult& found) {
    std::vector<ops::ReportTarget> targets;
    const auto listed = [&](const Mac& mac) {
        return std::any_of(targets.begin(), targets.end(),
                           [&](const ops::ReportTarget& t) { return t.entry.mac == mac; });
    };
    if (all) {
        // By address, as modbus-check and search list them. A MAC heard at two
        // addresses is read once: the read goes by MAC.
        std::vector<ops::FoundModule> modules = found.modules;
        std::stable_sort(modules.begin(), modules.end(), [](const auto& a, const auto& b) {
            return a.entry.address < b.entry.address;
        });
        for (const ops::FoundModule& module : modules)
            if (!listed(module.entry.mac))
                targets.push_back({module.entry, true});
        return targets;
    }
    for (const Mac& mac : macs) {
        if (listed(mac))
            continue;
        const auto heard =
            std::find_if(found.modules.begin(), found.modules.end(),
                         [&](const ops::FoundModule& m) { return m.entry.mac == mac; });
        if (heard != found.modules.end()) {
            targets.push_back({heard->entry, true});
        } else {
            DeviceEntry entry;
            entry.mac = mac;
            targets.push_back({entry, false});
        }
    }
    return targets;
}

} // namespace velqor::cli
