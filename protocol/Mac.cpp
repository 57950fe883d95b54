#include "Mac.h"

#include <cstdio>

namespace velqor {

uint8_t HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return static_cast<uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<uint8_t>(c - 'A' + 10);
    return 0xFF;
}

namespace {

std::string MacText(const Mac& mac, const char* separator) {
    std::string text;
    char octet[3];
    for (size_t i = 0; i < mac.size(); ++i) {
        if (i > 0)
            text += separator;
        std::snprintf(octet, sizeof octet, "%02X", mac[i]);
        text += octet;
    }
    return text;
}

} // namespace

std::string MacListText(const Mac& mac) {
    return MacText(mac, "");
}

std::string MacDashedText(const Mac& mac) {
    return MacText(mac, "-");
}

Mac MacFromListText(std::string_view text) {
    Mac mac{};
    for (size_t j = 0; j < mac.size() && 2 * j + 1 < text.size(); ++j) {
        const uint8_t high = HexDigitValue(text[2 * j]);
        const uint8_t low = HexDigitValue(text[2 * j + 1]);
        mac[j] = static_cast<uint8_t>((high << 4) + low);
    }
    return mac;
}

std::optional<Mac> ParseMacText(std::string_view text) {
    constexpr size_t kTextSize = 17;
    if (text.size() < kTextSize)
        return std::nullopt;
    Mac mac{};
    for (size_t j = 0; j < mac.size(); ++j) {
        const uint8_t high = HexDigitValue(text[3 * j]);
        const uint8_t low = HexDigitValue(text[3 * j + 1]);
        if (high == 0xFF || low == 0xFF)
            return std::nullopt;
        if (j < mac.size() - 1 && text[3 * j + 2] != '-')
            return std::nullopt;
        mac[j] = static_cast<uint8_t>((high << 4) | low);
    }
    return mac;
}

} // namespace velqor
