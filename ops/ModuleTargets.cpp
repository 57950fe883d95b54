/*
 * Turns search replies, list rows or bare MACs into one target per MAC. ByMac gathers the entries
 * and marks a MAC seen at a second address; searches and rows are then sorted by address, while
 * given MACs keep their order and borrow what TargetsOfSearch() made of the replies.
 * TargetOfEachRow() leads back from rows to targets.
 */
#include "ModuleTargets.h"

#include "ModuleOrder.h"
#include "SearchRounds.h"

#include <algorithm>
#include <unordered_map>

namespace velqor::ops {

namespace {

// Each MAC once, in the order first given, with every address it came from.
struct ByMac {
    std::vector<ModuleTarget> targets;
    std::unordered_map<uint64_t, size_t> index;

    void add(const DeviceEntry& entry) {
        // The value is the place the new target is about to take; for a known MAC it stays as it
        // was. Sorting the targets makes these places stale, so look-ups come before it.
        const auto [at, added] = index.try_emplace(MacNumber(entry.mac), targets.size());
        if (added)
            targets.push_back({entry, true, false, false});
        else if (targets[at->second].entry.address != entry.address)
            targets[at->second].sharedMac = true;
    }
};

void SortByAddress(std::vector<ModuleTarget>& targets) {
    std::stable_sort(targets.begin(), targets.end(), [](const auto& a, const auto& b) {
        // Targets that were heard come first. Two unheard ones compare as equal, having no address
        // to go by, and keep their order.
        return a.heard != b.heard ? a.heard : a.heard && ListedBefore(a.entry, b.entry);
    });
}

} // namespace

std::vector<ModuleTarget> TargetsOfSearch(std::span<const FoundModule> found) {
    ByMac byMac;
    for (const FoundModule& module : found)
        byMac.add(module.entry);
    // Set after all replies are in, since a later one may still show a second address.
    for (ModuleTarget& target : byMac.targets)
        target.heardOnce = !target.sharedMac;
    SortByAddress(byMac.targets);
    return std::move(byMac.targets);
}

std::vector<ModuleTarget> TargetsOfRows(std::span<const DeviceEntry> rows,
                                        std::span<const DeviceEntry> listed) {
    ByMac byMac;
    for (const DeviceEntry& row : rows)
        byMac.add(row);
    // This pass marks targets and adds none: a MAC chosen at one address and listed at another
    // becomes sharedMac, and a MAC that was not chosen is passed over.
    for (const DeviceEntry& other : listed)
        if (const auto at = byMac.index.find(MacNumber(other.mac)); at != byMac.index.end())
            if (byMac.targets[at->second].entry.address != other.address)
                byMac.targets[at->second].sharedMac = true;
    SortByAddress(byMac.targets);
    return std::move(byMac.targets);
}

std::vector<ModuleTarget> TargetsOfMacs(std::span<const Mac> macs,
                                        std::span<const FoundModule> found) {
    const std::vector<ModuleTarget> heard = TargetsOfSearch(found);
    std::vector<ModuleTarget> targets;
    for (const Mac& mac : macs) {
        if (std::any_of(targets.begin(), targets.end(),
                        [&](const ModuleTarget& t) { return t.entry.mac == mac; }))
            continue;
        const auto known = std::find_if(heard.begin(), heard.end(),
                                        [&](const ModuleTarget& t) { return t.entry.mac == mac; });
        if (known != heard.end()) {
            targets.push_back(*known);
        } else {
            ModuleTarget target;
            target.entry.mac = mac;
            target.heard = false;
            targets.push_back(target);
        }
    }
    return targets;
}

std::vector<size_t> TargetOfEachRow(std::span<const Mac> rowsMacs,
                                    std::span<const ModuleTarget> targets) {
    std::unordered_map<uint64_t, size_t> index;
    for (size_t i = 0; i < targets.size(); ++i)
        index.emplace(MacNumber(targets[i].entry.mac), i);
    std::vector<size_t> of;
    of.reserve(rowsMacs.size());
    // Each row's MAC must be among the targets: at() throws std::out_of_range otherwise.
    for (const Mac& mac : rowsMacs)
        of.push_back(index.at(MacNumber(mac)));
    return of;
}

} // namespace velqor::ops
