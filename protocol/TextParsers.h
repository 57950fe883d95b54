#pragma once
// Conversions of what a user types into values for the wire.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velqor {

// The module's own conversion of an address text: every non-dot byte counts as a
// digit of value c - '0', octets are joined by OR and shifted out past 32 bits.
// Kept for reading what a module may hold; user input goes through the strict form.
uint32_t ParseDottedQuad(std::string_view text);

// "a.b.c.d" from a value a*2^24 + b*2^16 + c*2^8 + d.
std::string FormatDottedQuad(uint32_t address);

// Strict parsers for typed input: anything that is not the expected form gives
// an empty result.
// Four decimal numbers 0-255 joined by dots, nothing around them: a blank
// before or after an address is a slip of the hand, not part of it.
[[nodiscard]] std::optional<uint32_t> ParseStrictDottedQuad(std::string_view text);
// A decimal number 0-65535 of digits only: no sign, no blanks.
[[nodiscard]] std::optional<uint16_t> ParseStrictPort(std::string_view text);
// The numbers below ignore blanks around the text.
// A decimal integer (optional sign) in [min, max].
[[nodiscard]] std::optional<long long> ParseStrictInteger(std::string_view text, long long min,
                                                          long long max);
// A complete finite decimal number such as 25.25, -0.5 or 30.
[[nodiscard]] std::optional<double> ParseStrictDecimal(std::string_view text);

} // namespace velqor
