#include "Mac.h"

#include "Hex.h"

#include <algorithm>

namespace velqor {

std::string MacListText(const Mac& mac) {
    return FormatHex(mac);
}

std::string MacDashedText(const Mac& mac) {
    return FormatHex(mac, "-");
}

std::optional<Mac> ParseMacText(std::string_view text) {
    constexpr size_t kTextSize = 17;
    if (text.size() < kTextSize)
        return std::nullopt;
    Mac mac{};
    for (size_t j = 0; j < mac.size(); ++j) {
        const auto octet = HexByteAt(text, 3 * j);
        if (!octet)
            return std::nullopt;
        if (j < mac.size() - 1 && text[3 * j + 2] != '-')
            return std::nullopt;
        mac[j] = *octet;
    }
    return mac;
}

Mac MacFrom(std::span<const uint8_t, MAC_SIZE> bytes) {
    Mac mac{};
    std::copy(bytes.begin(), bytes.end(), mac.begin());
    return mac;
}

uint64_t MacNumber(const Mac& mac) {
    uint64_t number = 0;
    for (uint8_t octet : mac)
        number = (number << 8) | octet;
    return number;
}

} // namespace velqor
