/*
 * Orders modules through one comparison, which the target sort shares, so that runs and lists
 * follow the same address order.
 */
#include "ModuleOrder.h"

#include <algorithm>

namespace velqor::ops {

bool ListedBefore(const DeviceEntry& a, const DeviceEntry& b) {
    return a.address < b.address;
}

void OrderByAddress(std::vector<FoundModule>& modules) {
    std::stable_sort(modules.begin(), modules.end(),
                     [](const auto& a, const auto& b) { return ListedBefore(a.entry, b.entry); });
}

} // namespace velqor::ops
