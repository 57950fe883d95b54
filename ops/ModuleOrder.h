#pragma once
// The one order in which both front ends list modules: by IPv4 address, as a
// LAN is read; modules at one address keep the order they came in.

#include "SearchRounds.h"

#include "Discovery.h"

#include <vector>

namespace velqor::ops {

// a comes before b.
[[nodiscard]] bool ListedBefore(const DeviceEntry& a, const DeviceEntry& b);

void OrderByAddress(std::vector<FoundModule>& modules);

} // namespace velqor::ops
