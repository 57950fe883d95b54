#pragma once
// Strict conversions of one typed or filed value into what a module holds.
// Each throws FormatError naming `what` (an option, or a key's place in a file)
// and what is wrong; nothing is rounded, clamped or guessed.

#include "JsonDocument.h"

#include "Mac.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace velqor::formats {

// 00-11-22-33-AA-BB, 00:11:22:33:aa:bb or 00112233AABB; nothing else.
std::optional<Mac> ParseMacAnyForm(std::string_view text);
// A MAC text in one of those forms, as a JSON string.
Mac RequireMacText(const Json& value, const std::string& what);

// Four decimal numbers 0-255 joined by dots.
uint32_t RequireAddress(std::string_view text, std::string_view what);
// 0 to 65535.
uint16_t RequirePort(std::string_view text, std::string_view what);
// A complete decimal number that a 32-bit float holds as a finite value.
float RequireDecimal(std::string_view text, std::string_view what);
// A number from a file, by the same rule.
float RequireFloat(double value, std::string_view what);
// none, 1 or 2, or the raw byte 0-255 a module may hold (255: no entry chosen).
uint8_t RequireRelay(std::string_view text, std::string_view what);
// UTF-8 text to a target address field's code page 936 bytes (at most 29).
std::vector<uint8_t> RequireTargetAddress(std::string_view text, std::string_view what);

} // namespace velqor::formats
