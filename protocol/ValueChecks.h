#pragma once
// Values no module should get, and values that are odd enough to ask about.
// Shared by the window and velqorctl, so both refuse the same things.

#include "DeviceParams.h"
#include "Mac.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velqor {

// A unicast host address a module can have: not in 0.0.0.0/8 ("this network"),
// not loopback (127/8), not multicast (224/4) and not reserved (240/4, the
// limited broadcast included).
[[nodiscard]] bool IsUsableStaticIp(uint32_t address);

// A subnet mask whose ones are contiguous from the top (0.0.0.0 and
// 255.255.255.255 included).
[[nodiscard]] bool IsContiguousMask(uint32_t mask);

// The subnet's own network or broadcast address: all host bits clear or all
// set. A /31 or /32 has neither, so nothing is an edge there.
[[nodiscard]] bool IsSubnetEdge(uint32_t address, uint32_t mask);

// The subnet of address and mask: its network and broadcast address, and the
// first and last address a host in it can have (for a /31 or /32, all of them).
struct Subnet {
    uint32_t network = 0;
    uint32_t broadcast = 0;
    uint32_t firstHost = 0;
    uint32_t lastHost = 0;
};
[[nodiscard]] Subnet SubnetOf(uint32_t address, uint32_t mask);

// A MAC a module can take: not all zero, not broadcast, no group bit.
[[nodiscard]] bool IsUsableModuleMac(const Mac& mac);

// The gateway lies in the subnet of address and mask.
[[nodiscard]] bool IsInSubnet(uint32_t gateway, uint32_t address, uint32_t mask);

// The float a decimal value is sent as, or empty when a float cannot hold it:
// infinite, not a number, too large, or a non-zero value that would become 0.
[[nodiscard]] std::optional<float> HeldAsFloat(double value);

// Device parameter values that are plausible but odd: a lower limit above its
// upper limit, a negative hysteresis, a humidity limit outside 0 to 100.
enum class ParamOddity {
    TempLowerAboveUpper,
    HumLowerAboveUpper,
    NegativeTempHysteresis,
    NegativeHumHysteresis,
    HumUpperOutOfRange,
    HumLowerOutOfRange,
};
[[nodiscard]] std::vector<ParamOddity> OddDeviceParams(const DeviceParamStore& store);

} // namespace velqor
