#pragma once
// A module's MAC address and its text forms.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velqor {

using Mac = std::array<uint8_t, 6>;

// 0-15 for a hexadecimal digit, 0xFF for anything else.
uint8_t HexDigitValue(char c);

// "00112233AABB": the device list's form.
std::string MacListText(const Mac& mac);
// "00-11-22-33-AA-BB": the network page's form.
std::string MacDashedText(const Mac& mac);

// Reads the list form back as the double-click does: pairs of hex digits, at most
// six; an octet without a complete pair stays 0. The list only ever holds the
// twelve digits it wrote.
Mac MacFromListText(std::string_view text);

// The dashed form typed by a user: six two-digit octets joined by '-'. Bytes after
// the 17th are ignored. Empty when the text is not valid.
std::optional<Mac> ParseMacText(std::string_view text);

} // namespace velqor
