#pragma once
// Which modules a run over many works on, and in what order: one per MAC (a
// reply repeated through two adapters is one module), by address as search
// and the list show them, and a MAC that answered from two addresses marked
// as two modules on one MAC in every row it has.

#include "Discovery.h"
#include "Mac.h"

#include <cstddef>
#include <span>
#include <vector>

namespace velqor::ops {

struct FoundModule;

struct ModuleTarget {
    DeviceEntry entry;      // the MAC; name, firmware and address as last heard
    bool heard = true;      // false: only the MAC is known (no search reply)
    bool sharedMac = false; // the MAC answered from two addresses: two modules share it
    // A search just ran and heard the MAC at this one address alone.
    bool heardOnce = false;
};

// The targets of the modules a search just found, by address. A MAC heard at
// two addresses is one target, sharedMac.
[[nodiscard]] std::vector<ModuleTarget> TargetsOfSearch(std::span<const FoundModule> found);

// The targets of listed modules (rows), by address; a MAC that any of
// listed answered for from two addresses is sharedMac. listed: every row the
// modules come from (the whole list), so that a MAC's other address counts
// when only one of its rows was chosen.
[[nodiscard]] std::vector<ModuleTarget> TargetsOfRows(std::span<const DeviceEntry> rows,
                                                      std::span<const DeviceEntry> listed);

// The targets of the MACs given, in their order, each once, with what the
// search that just ran heard of it.
[[nodiscard]] std::vector<ModuleTarget> TargetsOfMacs(std::span<const Mac> macs,
                                                      std::span<const FoundModule> found);

// The target of each row: every row a MAC has gets that MAC's target.
// rowsMacs: the MAC of each row, in the rows' order.
[[nodiscard]] std::vector<size_t> TargetOfEachRow(std::span<const Mac> rowsMacs,
                                                  std::span<const ModuleTarget> targets);

} // namespace velqor::ops
