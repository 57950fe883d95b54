#include "MacArgument.h"

#include "CliError.h"

#include "StrictValues.h"

#include "ValueChecks.h"

#include <string>

namespace velqor::cli {

Mac RequireMac(std::string_view text, std::string_view what) {
    if (const auto mac = formats::ParseMacAnyForm(text))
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
