#include "ValueChecks.h"

#include <algorithm>
#include <cmath>

namespace velqor {

bool IsUsableStaticIp(uint32_t address) {
    const uint32_t first = address >> 24;
    return first != 0 && first != 127 && first < 224;
}

bool IsContiguousMask(uint32_t mask) {
    // The ones from the top, then only zeros: inverted, that is 2^k - 1.
    const uint32_t hostBits = ~mask;
    return (hostBits & (hostBits + 1)) == 0;
}

bool IsSubnetEdge(uint32_t address, uint32_t mask) {
    const uint32_t hostBits = ~mask;
    if (hostBits <= 1)
        return false;
    const uint32_t host = address & hostBits;
    return host == 0 || host == hostBits;
}

Subnet SubnetOf(uint32_t address, uint32_t mask) {
    Subnet subnet;
    subnet.network = address & mask;
    subnet.broadcast = subnet.network | ~mask;
    const bool edges = ~mask > 1;
    subnet.firstHost = subnet.network + (edges ? 1 : 0);
    subnet.lastHost = subnet.broadcast - (edges ? 1 : 0);
    return subnet;
}

bool IsUsableModuleMac(const Mac& mac) {
    const bool allZero = std::all_of(mac.begin(), mac.end(), [](uint8_t b) { return b == 0; });
    const bool group = (mac[0] & 0x01) != 0; // broadcast is a group address too
    return !allZero && !group;
}

bool IsInSubnet(uint32_t gateway, uint32_t address, uint32_t mask) {
    return (gateway & mask) == (address & mask);
}

std::optional<float> HeldAsFloat(double value) {
    if (!std::isfinite(value))
        return std::nullopt;
    const auto held = static_cast<float>(value);
    // Rounding is accepted, but 1e-60 would turn into 0 and is refused, while a true 0 passes.
    if (!std::isfinite(held) || (held == 0.0f && value != 0.0))
        return std::nullopt;
    return held;
}

std::vector<ParamOddity> OddDeviceParams(const DeviceParamStore& store) {
    std::vector<ParamOddity> odd;
    // Equal limits are not odd, and one store can give several entries.
    if (store.tempLower > store.tempUpper)
        odd.push_back(ParamOddity::TempLowerAboveUpper);
    if (store.humLower > store.humUpper)
        odd.push_back(ParamOddity::HumLowerAboveUpper);
    if (store.tempHyst < 0.0f)
        odd.push_back(ParamOddity::NegativeTempHysteresis);
    if (store.humHyst < 0.0f)
        odd.push_back(ParamOddity::NegativeHumHysteresis);
    if (store.humUpper < 0.0f || store.humUpper > 100.0f)
        odd.push_back(ParamOddity::HumUpperOutOfRange);
    if (store.humLower < 0.0f || store.humLower > 100.0f)
        odd.push_back(ParamOddity::HumLowerOutOfRange);
    return odd;
}

} // namespace velqor
