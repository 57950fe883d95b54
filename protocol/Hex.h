#pragma once
// Hexadecimal text: the one reader and writer of hex digits in the project (MAC
// texts, raw bytes in backups, frame dumps).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velqor {

// 0-15 for 0-9, a-f and A-F; empty for any other character.
[[nodiscard]] std::optional<uint8_t> HexDigitValue(char c);

// The byte of the two digits at text[at] and text[at + 1]; empty when either is
// missing or not a digit.
[[nodiscard]] std::optional<uint8_t> HexByteAt(std::string_view text, size_t at);

enum class HexCase { Upper, Lower };

// Two digits per byte, joined by separator: "AA 00 01", "0a1b2c", "00-11-22".
std::string FormatHex(std::span<const uint8_t> bytes, std::string_view separator = "",
                      HexCase letters = HexCase::Upper);

// Pairs of digits with nothing between them; empty when the text holds anything else.
[[nodiscard]] std::optional<std::vector<uint8_t>> ParseHex(std::string_view text);

} // namespace velqor
