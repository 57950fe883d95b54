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

// A static address a module can use: not 0.0.0.0, not the limited broadcast, not
// multicast (224/4) and not loopback (127/8).
[[nodiscard]] bool IsUsableStaticIp(uint32_t address);

// A subnet mask whose ones are contiguous from the top (0.0.0.0 and
// 255.255.255.255 included).
[[nodiscard]] bool IsContiguousMask(uint32_t mask);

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
