/*
 * Turns a list of modules and a first IP into one address set per module, or into the first reason
 * why that cannot be done. PlanAddresses removes repeated MACs, then checks the mask and both
 * address ranges as a whole, then walks the modules and checks each IP by itself. It works on its
 * arguments alone and sends nothing. An IP held by a module outside the batch does not refuse the
 * plan: it is only marked on the planned module.
 */
#include "BatchAddressPlan.h"

#include "ValueChecks.h"

#include <algorithm>

namespace velqor::ops {

std::vector<Mac> PlanOrdered(std::span<const Mac> modules, PlanOrder order) {
    std::vector<Mac> macs;
    // The first mention of a MAC keeps its place: A, B, A gives A, B.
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
    if (!IsContiguousMask(settings.mask))
        return PlanRefusal{Reason::MaskNotContiguous, settings.mask};

    const uint32_t count = static_cast<uint32_t>(macs.size());
    // count is at least 1 here, so the subtraction cannot wrap. From .250, 6 modules end at 250 +
    // 6 - 1 = 255 and fit; 7 reach 256 and are refused, with .255 as the address. Past this check,
    // firstIp + i never carries into the third octet.
    const uint32_t lastOctet = (settings.firstIp & 0xFF) + count - 1;
    if (lastOctet > 0xFF)
        return PlanRefusal{Reason::PastLastOctet, (settings.firstIp & 0xFFFFFF00) | 0xFF};
    if (settings.firstModbusAddress) {
        const int first = *settings.firstModbusAddress;
        // The refusal's address is unsigned, so a negative first address is reported as 0.
        if (first < FIRST_MODBUS_ADDRESS || first > LAST_MODBUS_ADDRESS)
            return PlanRefusal{Reason::ModbusOutOfRange, static_cast<uint32_t>(std::max(first, 0))};
        const int last = first + static_cast<int>(count) - 1;
        if (last > LAST_MODBUS_ADDRESS)
            return PlanRefusal{Reason::ModbusOutOfRange, static_cast<uint32_t>(last)};
    }

    // Sorted because binary_search below needs it.
    std::vector<uint32_t> held(othersAddresses.begin(), othersAddresses.end());
    std::sort(held.begin(), held.end());
    // A /31 or /32 has no network and broadcast address of its own.
    const uint32_t hostBits = ~settings.mask;
    // A /30 leaves hostBits 3, so its first and last address are refused; a /31 leaves 1 and a /32
    // leaves 0, and there all are allowed.
    const bool edgesReserved = hostBits > 1;
    std::vector<PlannedModule> plan;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t ip = settings.firstIp + i;
        if (!IsUsableStaticIp(ip))
            return PlanRefusal{Reason::UnusableIp, ip};
        if (!IsInSubnet(ip, settings.firstIp, settings.mask))
            return PlanRefusal{Reason::OutsideSubnet, ip};
        if (edgesReserved && ((ip & hostBits) == 0 || (ip & hostBits) == hostBits))
            return PlanRefusal{Reason::SubnetEdge, ip};
        if (ip == settings.gateway)
            return PlanRefusal{Reason::GatewayIsPlanned, ip};
        PlannedModule planned;
        planned.mac = macs[i];
        planned.ip = ip;
        planned.mask = settings.mask;
        planned.gateway = settings.gateway;
        // Fits a byte: the range check above kept the last address within 247.
        if (settings.firstModbusAddress)
            planned.modbusAddress = static_cast<uint8_t>(*settings.firstModbusAddress + i);
        planned.ipHeldByOther = std::binary_search(held.begin(), held.end(), ip);
        plan.push_back(planned);
    }
    return plan;
}

bool GatewayOutsidePlanSubnet(const BatchSettings& settings) {
    return settings.gateway != 0 && !IsInSubnet(settings.gateway, settings.firstIp, settings.mask);
}

} // namespace velqor::ops
