/*
 * Turns a list of modules and a first IP into one address per module, or into the first reason why
 * that cannot be done. PlanAddresses drops repeated MACs, tests the mask, then the last octet and
 * Modbus range for the batch as a whole, and last each address by CheckStaticAddress, whose
 * findings RefusalOf translates. A refusal at any module discards the entries built before it, so
 * a partial plan is never returned.
 */
#include "BatchAddressPlan.h"

#include "ValueRules.h"

#include "ValueChecks.h"

#include <algorithm>

namespace velqor::ops {

namespace {

// The plan's words for the address rule's refusals; its questions are not the plan's.
std::optional<PlanRefusal> RefusalOf(const Findings& findings, uint32_t mask) {
    using Reason = PlanRefusal::Reason;
    // The first finding that maps to a refusal decides. Mask refusals carry the whole mask, the
    // others the finding's own address.
    for (const Finding& finding : findings) {
        switch (finding.rule) {
        case Rule::UnusableStaticIp:
            return PlanRefusal{Reason::UnusableIp, finding.address};
        case Rule::ZeroMask:
            return PlanRefusal{Reason::ZeroMask, mask};
        case Rule::NonContiguousMask:
            return PlanRefusal{Reason::MaskNotContiguous, mask};
        case Rule::StaticIpIsSubnetEdge:
            return PlanRefusal{Reason::SubnetEdge, finding.address};
        case Rule::GatewayIsStaticIp:
            return PlanRefusal{Reason::GatewayIsPlanned, finding.address};
        case Rule::GatewayIsSubnetEdge:
            return PlanRefusal{Reason::GatewayIsSubnetEdge, finding.address};
        default:
            break;
        }
    }
    return std::nullopt;
}

bool IsMaskRule(const Finding& finding) {
    return finding.rule == Rule::ZeroMask || finding.rule == Rule::NonContiguousMask;
}

} // namespace

std::vector<Mac> PlanOrdered(std::span<const Mac> modules, PlanOrder order) {
    std::vector<Mac> macs;
    // The first occurrence keeps its place, so A, B, A listed gives A, B.
    for (const Mac& mac : modules)
        if (std::find(macs.begin(), macs.end(), mac) == macs.end())
            macs.push_back(mac);
    if (order == PlanOrder::ByMac)
        std::sort(macs.begin(), macs.end());
    return macs;
}

std::variant<std::vector<PlannedModule>, PlanRefusal>
PlanAddresses(std::span<const Mac> modules, const BatchSettings& settings,
              std::span<const uint32_t> othersAddresses) {
    using Reason = PlanRefusal::Reason;
    const std::vector<Mac> macs = PlanOrdered(modules, settings.order);
    if (macs.empty())
        return PlanRefusal{Reason::NoModules};
    // Only the mask's findings count here, so a bad mask is reported ahead of the range checks;
    // the first IP's other findings come up again in the loop.
    Findings maskFindings = CheckStaticAddress(settings.firstIp, settings.mask, settings.gateway);
    std::erase_if(maskFindings, [](const Finding& f) { return !IsMaskRule(f); });
    if (auto refusal = RefusalOf(maskFindings, settings.mask))
        return *refusal;

    const uint32_t count = static_cast<uint32_t>(macs.size());
    // count is at least 1 here, so the subtraction cannot wrap. From .250, six modules end at 255
    // and pass; seven give 256 and are refused, with .255 as the address shown.
    const uint32_t lastOctet = (settings.firstIp & 0xFF) + count - 1;
    if (lastOctet > 0xFF)
        return PlanRefusal{Reason::PastLastOctet, (settings.firstIp & 0xFFFFFF00) | 0xFF};
    if (settings.firstModbusAddress) {
        const int first = *settings.firstModbusAddress;
        // The refusal's address is unsigned, so a negative first address is reported as 0.
        if (first < FIRST_MODBUS_ADDRESS || first > LAST_MODBUS_ADDRESS)
            return PlanRefusal{Reason::ModbusOutOfRange, static_cast<uint32_t>(std::max(first, 0))};
        // From 240, eight modules end at 247 and pass; nine would end at 248, which is the address
        // reported.
        const int last = first + static_cast<int>(count) - 1;
        if (last > LAST_MODBUS_ADDRESS)
            return PlanRefusal{Reason::ModbusOutOfRange, static_cast<uint32_t>(last)};
    }

    // Sorted for the binary search in the loop.
    std::vector<uint32_t> held(othersAddresses.begin(), othersAddresses.end());
    std::sort(held.begin(), held.end());
    std::vector<PlannedModule> plan;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t ip = settings.firstIp + i;
        // An unusable IP is let through to the next check, so that it is refused as such and not
        // as outside the subnet.
        if (IsUsableStaticIp(ip) && !IsInSubnet(ip, settings.firstIp, settings.mask))
            return PlanRefusal{Reason::OutsideSubnet, ip};
        if (auto refusal =
                RefusalOf(CheckStaticAddress(ip, settings.mask, settings.gateway), settings.mask))
            return *refusal;
        PlannedModule planned;
        planned.mac = macs[i];
        planned.ip = ip;
        planned.mask = settings.mask;
        planned.gateway = settings.gateway;
        if (settings.firstModbusAddress)
            planned.modbusAddress = static_cast<uint8_t>(*settings.firstModbusAddress + i);
        // Only a mark on the entry: an address in use elsewhere does not refuse the plan.
        planned.ipHeldByOther = std::binary_search(held.begin(), held.end(), ip);
        plan.push_back(planned);
    }
    return plan;
}

bool GatewayOutsidePlanSubnet(const BatchSettings& settings) {
    return settings.gateway != 0 && !IsInSubnet(settings.gateway, settings.firstIp, settings.mask);
}

} // namespace velqor::ops
