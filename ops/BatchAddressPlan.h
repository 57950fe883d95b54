#pragma once
// Which address each module of a batch gets: consecutive IPs from the first
// one, and optionally consecutive Modbus addresses. A plan is refused before
// anything is sent when it would give a module an address it cannot use, by
// the rule for a single module's address (CheckStaticAddress).

#include "Mac.h"

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace velqor::ops {

// The order in which the plan hands out addresses.
enum class PlanOrder { AsListed, ByMac };

struct BatchSettings {
    uint32_t firstIp = 0;
    uint32_t mask = 0;
    uint32_t gateway = 0;
    std::optional<int> firstModbusAddress; // no Modbus addresses when empty
    PlanOrder order = PlanOrder::AsListed;
};

struct PlannedModule {
    Mac mac{};
    uint32_t ip = 0;
    uint32_t mask = 0;
    uint32_t gateway = 0;
    std::optional<uint8_t> modbusAddress;
    // A listed module outside the batch answers from this IP already.
    bool ipHeldByOther = false;

    bool operator==(const PlannedModule&) const = default;
};

struct PlanRefusal {
    enum class Reason {
        NoModules,
        MaskNotContiguous,   // ones of the mask not contiguous from the top
        UnusableIp,          // not a unicast host address: 0/8, 127/8, 224/4 or 240/4
        SubnetEdge,          // the subnet's own network or broadcast address
        PastLastOctet,       // the last octet would run past 255
        OutsideSubnet,       // beyond the first IP's subnet
        GatewayIsPlanned,    // a module would get the gateway's address
        ModbusOutOfRange,    // outside 1 to 247
        ZeroMask,            // the mask 0.0.0.0
        GatewayIsSubnetEdge, // the gateway is the subnet's network or broadcast address
    };
    Reason reason = Reason::NoModules;
    uint32_t address = 0; // the IP or Modbus address refused, when there is one

    bool operator==(const PlanRefusal&) const = default;
};

inline constexpr int FIRST_MODBUS_ADDRESS = 1;
inline constexpr int LAST_MODBUS_ADDRESS = 247;

// Each MAC once (a module listed through two adapters is planned once), in the
// order given or by MAC.
[[nodiscard]] std::vector<Mac> PlanOrdered(std::span<const Mac> modules, PlanOrder order);

// Modules in PlanOrdered's order. othersAddresses: the IPs of listed modules that
// are not in the batch.
[[nodiscard]] std::variant<std::vector<PlannedModule>, PlanRefusal>
PlanAddresses(std::span<const Mac> modules, const BatchSettings& settings,
              std::span<const uint32_t> othersAddresses = {});

// The plan's gateway (when one is given) lies outside the first IP's subnet:
// asked about, as for a single module.
[[nodiscard]] bool GatewayOutsidePlanSubnet(const BatchSettings& settings);

} // namespace velqor::ops
