/*
 * Formats MACs through FormatHex and parses them through HexByteAt. ParseMac first fixes the
 * layout from the text's length and third character, then reads six octets at that stride;
 * ParseMacText takes the same path with just the dashed form allowed.
 */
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

std::optional<Mac> ParseMac(std::string_view text, MacForms forms) {
    constexpr size_t kSeparated = 17;
    constexpr size_t kBare = 12;
    // The cut comes before the length tests, so over-long text can match only a separated form;
    // bare digits followed by anything fail.
    if (forms.ignoreRest && text.size() > kSeparated)
        text = text.substr(0, kSeparated);
    size_t stride = 0;
    char separator = 0;
    if (text.size() == kBare && forms.bare) {
        stride = 2;
    } else if (text.size() == kSeparated &&
               ((text[2] == '-' && forms.dashed) || (text[2] == ':' && forms.colon))) {
        stride = 3;
        separator = text[2];
    } else {
        return std::nullopt;
    }
    Mac mac{};
    // With stride 3 the last octet stands at 15 and 16, and the last separator checked is at 14.
    for (size_t j = 0; j < mac.size(); ++j) {
        const size_t at = j * stride;
        const auto octet = HexByteAt(text, at);
        if (!octet)
            return std::nullopt;
        // One separator throughout: "00-11:22-..." is a typo, not a MAC.
        if (separator && j + 1 < mac.size() && text[at + 2] != separator)
            return std::nullopt;
        mac[j] = *octet;
    }
    return mac;
}

std::optional<Mac> ParseMacText(std::string_view text) {
    return ParseMac(text, MacForms{.ignoreRest = true});
}

Mac MacFrom(std::span<const uint8_t, MAC_SIZE> bytes) {
    Mac mac{};
    std::copy(bytes.begin(), bytes.end(), mac.begin());
    return mac;
}

// 00-00-00-00-01-02 gives 1 * 256 + 2 = 258; the top 16 bits stay zero.
uint64_t MacNumber(const Mac& mac) {
    uint64_t number = 0;
    for (uint8_t octet : mac)
        number = (number << 8) | octet;
    return number;
}

} // namespace velqor
