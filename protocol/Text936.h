#pragma once
// Text in frames is code page 936; everything above the protocol works in UTF-8.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velqor {

// Bytes that are not valid code page 936 become U+FFFD; this never fails.
std::string DecodeCp936(std::span<const uint8_t> bytes);

// Empty when the text holds a character code page 936 cannot encode (or is not
// valid UTF-8).
[[nodiscard]] std::optional<std::vector<uint8_t>> EncodeCp936(std::string_view utf8);

// Bytes the text takes in code page 936; empty when it cannot be encoded.
[[nodiscard]] std::optional<size_t> Cp936ByteCount(std::string_view utf8);

} // namespace velqor
