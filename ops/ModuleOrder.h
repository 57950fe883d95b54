#pragma once
// The one order in which both front ends list modules: by IPv4 address, as a
// LAN is read; modules at one address keep the order they came in.

#include "ReportGathering.h"
#include "SearchRounds.h"

#include "Discovery.h"

#include <vector>

namespace velqor::ops {

// a comes before b.
[[nodiscard]] bool ListedBefore(const DeviceEntry& a, const DeviceEntry& b);

void OrderByAddress(std::vector<FoundModule>& modules);

// A report's modules: those heard by address, then those only known by their
// MAC, in the order given.
void OrderByAddress(std::vector<ReportTarget>& targets);

} // namespace velqor::ops
