#include "TerminalText.h"

#include "Hex.h"

#include <cstdint>

namespace velqor {

namespace {

// Length of the UTF-8 sequence at text[at] and its code point; 0 when the bytes
// there are not one well-formed sequence (overlong forms and surrogates included).
size_t DecodeUtf8(std::string_view text, size_t at, char32_t& codePoint) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[at + i]); };
    const uint8_t lead = byte(0);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    // Lead bytes C0, C1 and F5 to FF begin no well-formed sequence.
    size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    else
        return 0;
    char32_t value = lead & (0x7F >> length);
    constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    const char32_t least = kLeast[length];
    if (at + length > text.size())
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (byte(i) & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    codePoint = value;
    return length;
}

// Characters that change how a terminal lays text out rather than showing a glyph.
bool Disruptive(char32_t c) {
    return (c >= 0x80 && c <= 0x9F)         // C1 controls (CSI, NEL, ...)
           || c == 0x2028 || c == 0x2029    // line and paragraph separators
           || (c >= 0x202A && c <= 0x202E)  // embeddings and overrides
           || (c >= 0x2066 && c <= 0x2069); // isolates
}

std::string HexEscape(uint8_t byte) {
    return "\\x" + FormatHex(std::span(&byte, 1), "", HexCase::Lower);
}

std::string UnicodeEscape(char32_t c) {
    const uint8_t bytes[] = {static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)};
    return "\\u" + FormatHex(bytes, "", HexCase::Lower);
}

} // namespace

std::string TerminalSafe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        char32_t c = 0;
        const size_t length = DecodeUtf8(text, at, c);
        if (length == 0) {
            out += HexEscape(static_cast<uint8_t>(text[at]));
            ++at;
            continue;
        }
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7F)
                out += HexEscape(static_cast<uint8_t>(c));
            else if (Disruptive(c))
                out += UnicodeEscape(c);
            else
                out.append(text.substr(at, length));
        }
        at += length;
    }
    return out;
}

bool Pasteable(std::string_view name) {
    return TerminalSafe(name) == name;
}

std::string Counted(size_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

} // namespace velqor
