#pragma once
// A module's MAC address and its text forms.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velqor {

inline constexpr size_t MAC_SIZE = 6;
using Mac = std::array<uint8_t, MAC_SIZE>;

// "00112233AABB": the device list's form.
std::string MacListText(const Mac& mac);
// "00-11-22-33-AA-BB": the network page's form.
std::string MacDashedText(const Mac& mac);

// The text forms a MAC may be given in; each front end names those it takes.
struct MacForms {
    bool dashed = true; // 00-11-22-33-AA-BB
    bool colon = false; // 00:11:22:33:aa:bb
    bool bare = false;  // 00112233AABB
    // Text after the 17th character is ignored (the network page's edit).
    bool ignoreRest = false;
};

// The one MAC reader: six two-digit octets in one of the forms, one separator
// throughout. Empty when the text is not valid.
[[nodiscard]] std::optional<Mac> ParseMac(std::string_view text, MacForms forms);

// The dashed form typed by a user: six two-digit octets joined by '-'. Bytes after
// the 17th are ignored. Empty when the text is not valid.
[[nodiscard]] std::optional<Mac> ParseMacText(std::string_view text);

// The six bytes as a MAC, first octet first.
Mac MacFrom(std::span<const uint8_t, MAC_SIZE> bytes);

// A MAC as one number, first octet highest: for hashing, and ordering as the
// text sorts.
[[nodiscard]] uint64_t MacNumber(const Mac& mac);

} // namespace velqor
