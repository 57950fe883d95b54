#include "ValueText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace velqor {

std::string FormatParamFloat(float value) {
    if (!std::isfinite(value))
        return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value));
    float back = 0;
    const auto parsed = std::from_chars(text, text + std::strlen(text), back);
    if (parsed.ec == std::errc() && std::memcmp(&back, &value, sizeof value) == 0)
        return text;
    // The shortest plain decimal (no exponent) that reads back to exactly this float.
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    return ec == std::errc() ? std::string(text, end) : std::string(text);
}

} // namespace velqor
