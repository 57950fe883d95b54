/*
 * Finds address conflicts with two maps that mirror each other, from address to MAC and from MAC
 * to address. add() notes each answer in both, and marks() combines them with the host addresses
 * at the moment it is asked. An entry keeps its first key and a flag that stays set until clear().
 */
#include "ModuleConflicts.h"

#include "ValueChecks.h"

#include <algorithm>

using velqor::MacNumber;

void ModuleConflicts::setHostAddresses(std::span<const velqor::net::HostAddress> addresses) {
    m_hosts.assign(addresses.begin(), addresses.end());
}

// Reports only the step from one key to two: keys 7, 7, 9, 11 under one value give false, false,
// true, false.
bool ModuleConflicts::note(std::unordered_map<uint64_t, Seen>& map, uint64_t value, uint64_t key) {
    const auto [seen, inserted] = map.try_emplace(value, Seen{key, false});
    if (inserted || seen->second.more || seen->second.first == key)
        return false;
    seen->second.more = true;
    return true;
}

bool ModuleConflicts::add(const velqor::Mac& mac, uint32_t address) {
    const uint64_t macNumber = MacNumber(mac);
    // Both notes are taken before the results are joined, since || on the calls themselves would
    // skip the second map whenever the first returned true.
    const bool sharedNow = note(m_macsByAddress, address, macNumber);
    const bool movedNow = note(m_addressesByMac, macNumber, address);
    return sharedNow || movedNow;
}

void ModuleConflicts::clear() {
    m_macsByAddress.clear();
    m_addressesByMac.clear();
}

ModuleMarks ModuleConflicts::marks(const velqor::Mac& mac, uint32_t address) const {
    ModuleMarks marks;
    const auto shared = m_macsByAddress.find(address);
    marks.sharedIp = shared != m_macsByAddress.end() && shared->second.more;
    const auto moved = m_addressesByMac.find(MacNumber(mac));
    marks.macOnTwoIps = moved != m_addressesByMac.end() && moved->second.more;
    marks.hostIp = std::any_of(m_hosts.begin(), m_hosts.end(),
                               [&](const auto& host) { return host.address == address; });
    // Without a single known mask nothing can be said about reach, and none_of alone would then
    // mark every module unreachable.
    const bool masksKnown = std::any_of(m_hosts.begin(), m_hosts.end(),
                                        [](const auto& host) { return host.netmask != 0; });
    marks.unreachable =
        masksKnown && std::none_of(m_hosts.begin(), m_hosts.end(), [&](const auto& host) {
            return host.netmask != 0 && velqor::IsInSubnet(address, host.address, host.netmask);
        });
    return marks;
}
