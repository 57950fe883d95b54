/*
 * Prepares text for a terminal and suggests names for mistyped words. TerminalSafe walks the text
 * one UTF-8 sequence at a time through DecodeUtf8 and either copies a sequence unchanged or
 * replaces it with an escape. ClosestName compares a typed word with each known name by
 * EditDistance and keeps the nearest one within a limit that grows with the word; DidYouMean turns
 * that into a phrase. Nothing is kept between calls.
 */
#include "ShellText.h"

#include "Hex.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace velqor::cli {

namespace {

// Length of the UTF-8 sequence at text[at] and its code point; 0 when the bytes
// there are not one well-formed sequence (overlong forms and surrogates included).
size_t DecodeUtf8(std::string_view text, size_t at, char32_t& codePoint) {
    // The caller must pass at below text.size(): the lead byte is read before any length check.
    // The unsigned cast keeps bytes from 0x80 up from turning negative.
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
    // The mask keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    // C3 A9 gives 3 here, then 3 * 64 + 0x29 = 0xE9 in the loop.
    char32_t value = lead & (0x7F >> length);
    // Smallest code point that needs each length, indexed by length. E0 80 80 decodes to 0, below
    // 0x800, and is refused as overlong.
    constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    const char32_t least = kLeast[length];
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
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

// Letters inserted, removed, replaced, or two neighbours swapped ("gte" for "get").
size_t EditDistance(std::string_view a, std::string_view b) {
    // d[i][j] is the distance between the first i letters of a and the first j of b; the first row
    // and column are pure insertions or removals.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] != b[j - 1] ? 1 : 0)});
            // Two swapped neighbours cost one step from the state before both. For "gte" and
            // "get", d[3][3] is d[1][1] + 1 = 1, where two replacements would cost 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

} // namespace

std::string TerminalSafe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        char32_t c = 0;
        const size_t length = DecodeUtf8(text, at, c);
        if (length == 0) {
            // Only one byte is escaped and skipped, so decoding resumes at the next one and a
            // valid character after a stray byte is still shown.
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

std::string Counted(size_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// The nearest name, or nothing when none is near enough. The view returned points to the same text
// as the entry in names, which must outlive it.
std::optional<std::string_view> ClosestName(std::string_view typed,
                                            std::span<const std::string_view> names) {
    std::optional<std::string_view> best;
    // One above the largest distance accepted, since the test below is strict: a 3-letter word
    // allows 1 change, a 9-letter word 3. Strictness also means that the first of equally near
    // names wins.
    size_t bestDistance = std::max<size_t>(1, typed.size() / 3) + 1;
    for (std::string_view name : names) {
        const size_t distance = EditDistance(typed, name);
        if (distance < bestDistance) {
            best = name;
            bestDistance = distance;
        }
    }
    return best;
}

// Begins with a blank so that it can be appended to a message as it is; empty when no name is
// near.
std::string DidYouMean(std::string_view typed, std::span<const std::string_view> names) {
    const auto close = ClosestName(typed, names);
    return close ? " (did you mean '" + std::string(*close) + "'?)" : std::string();
}

} // namespace velqor::cli
