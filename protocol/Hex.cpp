/*
 * Converts between bytes and hex text. Parsing works in layers: ParseHex steps through pairs,
 * HexByteAt joins two digits and HexDigitValue judges one character, and a failure in any layer is
 * passed up as an empty result.
 */
#include "Hex.h"

namespace velqor {

std::optional<uint8_t> HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return static_cast<uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<uint8_t>(c - 'A' + 10);
    return std::nullopt;
}

std::optional<uint8_t> HexByteAt(std::string_view text, size_t at) {
    // Comparing what remains, once at is known to lie inside the text, avoids at + 2, which could
    // wrap for a huge at.
    if (at >= text.size() || text.size() - at < 2)
        return std::nullopt;
    const auto high = HexDigitValue(text[at]);
    const auto low = HexDigitValue(text[at + 1]);
    if (!high || !low)
        return std::nullopt;
    // "A7" gives 10 << 4 | 7 = 167.
    return static_cast<uint8_t>((*high << 4) | *low);
}

std::string FormatHex(std::span<const uint8_t> bytes, std::string_view separator, HexCase letters) {
    const char* digits = letters == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * (2 + separator.size()));
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            text += separator;
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

std::optional<std::vector<uint8_t>> ParseHex(std::string_view text) {
    // An odd length leaves half a byte and fails. Empty text succeeds with an empty vector, which
    // differs from an empty optional.
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (size_t at = 0; at < text.size(); at += 2) {
        const auto byte = HexByteAt(text, at);
        if (!byte)
            return std::nullopt;
        bytes.push_back(*byte);
    }
    return bytes;
}

} // namespace velqor
