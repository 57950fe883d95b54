#include "MacArgument.h"

#include "CliError.h"

#include "Hex.h"
#include "ValueChecks.h"

#include <string>

namespace velqor::cli {

std::optional<Mac> ParseMacArgument(std::string_view text) {
    size_t stride = 0;
    char separator = 0;
    if (text.size() == 12) {
        stride = 2;
    } else if (text.size() == 17 && (text[2] == '-' || text[2] == ':')) {
        stride = 3;
        separator = text[2];
    } else {
        return std::nullopt;
    }
    Mac mac{};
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

Mac RequireMac(std::string_view text, std::string_view what) {
    if (const auto mac = ParseMacArgument(text))
        return *mac;
    throw BadValue(std::string("invalid ") + std::string(what) + " '" + std::string(text) +
                   "' (expected 00-11-22-33-AA-BB, 00:11:22:33:AA:BB or 00112233AABB)");
}

std::optional<std::string> UnassignableMacReason(const Mac& mac) {
    if (IsUsableModuleMac(mac))
        return std::nullopt;
    if (mac == Mac{})
        return "is all zero";
    if (mac == Mac{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})
        return "is the broadcast address";
    return "is a multicast address (the first octet is odd)";
}

} // namespace velqor::cli
