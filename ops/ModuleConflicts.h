#pragma once
// What is wrong with a listed module's address: another MAC answers from it,
// this computer has it, the module's MAC answers from another address too, or
// no adapter's subnet holds it (then the module may not be reachable from
// here). Kept up to date one answer at a time, so a storm of answers costs two
// hash look-ups each. No Qt.

#include "HostAddresses.h"
#include "Mac.h"

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

struct ModuleMarks {
    bool sharedIp = false;    // another module answers from this address
    bool hostIp = false;      // the address is one of this computer's
    bool macOnTwoIps = false; // this MAC answers from another address as well
    bool unreachable = false; // outside the subnet of every adapter with a known mask

    // The marks that are conflicts; being out of reach is a note only.
    [[nodiscard]] bool conflict() const { return sharedIp || hostIp || macOnTwoIps; }
    bool operator==(const ModuleMarks&) const = default;
};

class ModuleConflicts {
public:
    // This computer's addresses. Those without a mask count for hostIp only.
    void setHostAddresses(std::span<const velqor::net::HostAddress> addresses);
    // A module answered from address. True when a module added before is now
    // marked where it was not: its row must be shown again.
    bool add(const velqor::Mac& mac, uint32_t address);
    // Forgets every module; the host addresses stay.
    void clear();

    [[nodiscard]] ModuleMarks marks(const velqor::Mac& mac, uint32_t address) const;

private:
    // The first key seen with a value, and whether another key came with it.
    struct Seen {
        uint64_t first = 0;
        bool more = false;
    };
    // Notes key under value; true when value now has a second key.
    static bool note(std::unordered_map<uint64_t, Seen>& map, uint64_t value, uint64_t key);

    std::unordered_map<uint64_t, Seen> m_macsByAddress;
    std::unordered_map<uint64_t, Seen> m_addressesByMac;
    std::vector<velqor::net::HostAddress> m_hosts;
};
