#include "TextParsers.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace velqor {

uint32_t ParseDottedQuad(std::string_view text) {
    uint32_t acc = 0;
    uint32_t v = 0;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '.') {
            acc = (acc << 8) | v;
            v = 0;
        } else {
            v = v * 10u + (c - 48u);
        }
    }
    return (acc << 8) | v;
}

std::string FormatDottedQuad(uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", (address >> 24) & 0xFF, (address >> 16) & 0xFF,
                  (address >> 8) & 0xFF, address & 0xFF);
    return text;
}

namespace {

std::string_view TrimBlanks(std::string_view text) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool AllDigits(std::string_view text) {
    // Without this an empty text would pass, as the loop would find nothing wrong.
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// An unsigned decimal made of digits only, no sign.
std::optional<unsigned long> ParseDigits(std::string_view text, unsigned long max) {
    if (!AllDigits(text))
        return std::nullopt;
    unsigned long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports a number too large for the type through ec, so overflow is refused like a
    // value above max.
    if (ec != std::errc() || end != text.data() + text.size() || value > max)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<uint32_t> ParseStrictDottedQuad(std::string_view text) {
    uint32_t address = 0;
    for (int octet = 0; octet < 4; ++octet) {
        const size_t dot = text.find('.');
        const bool last = octet == 3;
        if (last != (dot == std::string_view::npos))
            return std::nullopt;
        const auto value = ParseDigits(text.substr(0, dot), 255);
        if (!value)
            return std::nullopt;
        address = (address << 8) | static_cast<uint32_t>(*value);
        text = last ? std::string_view() : text.substr(dot + 1);
    }
    return address;
}

std::optional<uint16_t> ParseStrictPort(std::string_view text) {
    const auto value = ParseDigits(text, 65535);
    if (!value)
        return std::nullopt;
    return static_cast<uint16_t>(*value);
}

std::optional<long long> ParseStrictInteger(std::string_view text, long long min, long long max) {
    text = TrimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // One sign is already off, so a second one, as in "--5", fails here, and so does a sign alone.
    if (!AllDigits(text))
        return std::nullopt;
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    if (negative)
        value = -value;
    if (value < min || value > max)
        return std::nullopt;
    return value;
}

std::optional<double> ParseStrictDecimal(std::string_view text) {
    text = TrimBlanks(text);
    // Only one sign is skipped, so "+-5" fails in the loop below. Otherwise dropping its plus
    // would leave "-5", which from_chars accepts.
    std::string_view body = text;
    if (!body.empty() && (body.front() == '-' || body.front() == '+'))
        body.remove_prefix(1);
    // Digits with at most one decimal point and at least one digit: no exponent,
    // no hexadecimal, no "inf" or "nan".
    bool seenPoint = false;
    bool seenDigit = false;
    for (char c : body) {
        if (c == '.' && !seenPoint)
            seenPoint = true;
        else if (c >= '0' && c <= '9')
            seenDigit = true;
        else
            return std::nullopt;
    }
    if (!seenDigit)
        return std::nullopt;
    // from_chars does not take a leading '+'.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace velqor
