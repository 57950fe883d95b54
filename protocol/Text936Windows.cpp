#include "Text936.h"

#include <windows.h>

namespace velqor {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD
constexpr UINT kCodePage936 = 936;

// Windows maps byte pairs that GBK leaves undefined to the private-use area;
// those are refused, so a text decodes and encodes as strictly as elsewhere.
bool IsPrivateUse(wchar_t c) {
    return c >= 0xE000 && c <= 0xF8FF;
}

bool IsSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

void AppendUtf8(std::string& out, wchar_t c) {
    const auto u = static_cast<uint32_t>(c);
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

// One character of code page 936 from the first `length` bytes, when those
// bytes are exactly one character the table defines outside the private-use area.
std::optional<wchar_t> DecodeOne(const uint8_t* bytes, int length) {
    wchar_t wide[2];
    const int n = MultiByteToWideChar(kCodePage936, MB_ERR_INVALID_CHARS,
                                      reinterpret_cast<const char*>(bytes), length, wide, 2);
    if (n != 1 || IsPrivateUse(wide[0]) || wide[0] == 0xFFFD)
        return std::nullopt;
    return wide[0];
}

// The next code point of `utf8` from `pos`, or nothing when the bytes there are
// not well-formed UTF-8 (overlong forms, surrogates and cut sequences included).
std::optional<char32_t> NextCodePoint(std::string_view utf8, size_t& pos) {
    const auto lead = static_cast<uint8_t>(utf8[pos]);
    size_t extra = 0;
    char32_t c = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1, c = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, c = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, c = lead & 0x07, least = 0x10000;
    } else {
        return std::nullopt;
    }
    if (pos + extra >= utf8.size())
        return std::nullopt;
    for (size_t i = 1; i <= extra; ++i) {
        const auto b = static_cast<uint8_t>(utf8[pos + i]);
        if ((b & 0xC0) != 0x80)
            return std::nullopt;
        c = (c << 6) | (b & 0x3F);
    }
    if (c < least || c > 0x10FFFF || IsSurrogate(c))
        return std::nullopt;
    pos += extra + 1;
    return c;
}

} // namespace

std::string DecodeCp936(std::span<const uint8_t> bytes) {
    std::string out;
    size_t i = 0;
    while (i < bytes.size()) {
        if (bytes[i] < 0x80) {
            out += static_cast<char>(bytes[i]);
            ++i;
            continue;
        }
        if (const auto one = DecodeOne(&bytes[i], 1)) {
            AppendUtf8(out, *one);
            ++i;
            continue;
        }
        if (i + 1 < bytes.size()) {
            if (const auto two = DecodeOne(&bytes[i], 2)) {
                AppendUtf8(out, *two);
                i += 2;
                continue;
            }
        }
        // Not a character, or a lead byte cut off at the end: replace one byte, go on.
        out += kReplacement;
        ++i;
    }
    return out;
}

std::optional<std::vector<uint8_t>> EncodeCp936(std::string_view utf8) {
    std::vector<uint8_t> out;
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        const std::optional<char32_t> c = NextCodePoint(utf8, pos);
        // Code page 936 holds nothing beyond the Basic Multilingual Plane.
        if (!c || *c > 0xFFFF || IsPrivateUse(static_cast<wchar_t>(*c)))
            return std::nullopt;
        if (*c < 0x80) {
            out.push_back(static_cast<uint8_t>(*c));
            continue;
        }
        const wchar_t wide = static_cast<wchar_t>(*c);
        char encoded[4];
        BOOL usedDefault = FALSE;
        const int n = WideCharToMultiByte(kCodePage936, WC_NO_BEST_FIT_CHARS, &wide, 1, encoded,
                                          sizeof encoded, nullptr, &usedDefault);
        if (n <= 0 || usedDefault)
            return std::nullopt;
        // Only what decodes back to the same character counts as encoded.
        const auto* bytes = reinterpret_cast<const uint8_t*>(encoded);
        if (DecodeOne(bytes, n) != wide)
            return std::nullopt;
        out.insert(out.end(), bytes, bytes + n);
    }
    return out;
}

} // namespace velqor
