#include "StrictValues.h"

#include "ValueChecks.h"

#include "FormatError.h"

#include "Hex.h"
#include "NetParamRecord.h"
#include "Text936.h"
#include "TextParsers.h"

#include <cmath>
#include <string>

namespace velqor::formats {

std::optional<Mac> ParseMacAnyForm(std::string_view text) {
    return ParseMac(text, MacForms{.dashed = true, .colon = true, .bare = true});
}

// A value that is not a string and a string that is no MAC end in the same message.
Mac RequireMacText(const Json& value, const std::string& what) {
    if (value.is_string())
        if (const auto mac = ParseMacAnyForm(value.get<std::string>()))
            return *mac;
    throw FormatError(what + ": expected a MAC text such as \"02-00-00-00-00-01\"");
}

uint32_t RequireAddress(std::string_view text, std::string_view what) {
    if (const auto value = ParseStrictDottedQuad(text))
        return *value;
    throw FormatError(std::string(what) + ": '" + std::string(text) +
                      "' is not an IPv4 address (four numbers 0-255 joined by dots, and nothing "
                      "else)");
}

uint16_t RequirePort(std::string_view text, std::string_view what) {
    if (const auto value = ParseStrictPort(text))
        return *value;
    throw FormatError(std::string(what) + ": '" + std::string(text) +
                      "' is not a port (a number from 0 to 65535, in digits only)");
}

namespace {

// 1e39 and 1e-50 are both refused, while a plain 0 is kept. shown is the value as the user gave
// it, quoted for typed text and as JSON for a number from a file.
float CheckedFloat(double value, std::string_view shown, std::string_view what) {
    // Beyond float's range the value would travel as an infinity, and below it
    // as 0: either way not the value asked for.
    if (const auto held = HeldAsFloat(value))
        return *held;
    throw FormatError(std::string(what) + ": " + std::string(shown) +
                      " is outside the range of the module's numbers (0, or about 1.4e-45 to "
                      "3.4e38 either sign)");
}

} // namespace

float RequireDecimal(std::string_view text, std::string_view what) {
    if (const auto value = ParseStrictDecimal(text))
        return CheckedFloat(*value, "'" + std::string(text) + "'", what);
    throw FormatError(std::string(what) + ": '" + std::string(text) + "' is not a decimal number");
}

float RequireFloat(double value, std::string_view what) {
    return CheckedFloat(value, Json(value).dump(), what);
}

// "none" and "0" both give 0, and other raw values such as "7" pass unchanged, so the names are a
// convenience and not a limit.
uint8_t RequireRelay(std::string_view text, std::string_view what) {
    if (text == "none")
        return 0;
    if (const auto value = ParseStrictInteger(text, 0, 255))
        return static_cast<uint8_t>(*value);
    throw FormatError(std::string(what) + ": '" + std::string(text) +
                      "' is not none, 1 or 2 (or a module's raw value 0-255)");
}

std::vector<uint8_t> RequireTargetAddress(std::string_view text, std::string_view what) {
    if (auto bytes = TargetAddressBytes(text))
        return *bytes;
    // Reached only when the conversion failed; the rest works out which message fits. The order
    // matters: the size exists only for text the code page can carry, and the zero byte is named
    // last, once the other two causes are ruled out.
    const std::string quoted = std::string(what) + ": '" + std::string(text) + "'";
    const auto size = Cp936ByteCount(text);
    if (!size)
        throw FormatError(quoted + " holds characters code page 936 cannot carry");
    if (*size > TARGET_ADDRESS_MAX_TEXT)
        throw FormatError(quoted + " takes " + std::to_string(*size) + " bytes; at most " +
                          std::to_string(TARGET_ADDRESS_MAX_TEXT) + " fit");
    throw FormatError(std::string(what) + ": a target address cannot hold a zero byte");
}

} // namespace velqor::formats
