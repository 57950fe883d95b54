/*
 * Reads the kernel's receive-queue cap as text from /proc and compares it with the advised size,
 * an unknown cap counting as too low.
 */
#include "KernelLimits.h"

#include <charconv>
#include <fstream>
#include <string>

namespace velqor::net {

std::optional<long> ReadRmemMax() {
    std::ifstream in("/proc/sys/net/core/rmem_max");
    std::string text;
    if (!std::getline(in, text))
        return std::nullopt;
    long value = 0;
    // Parsing stops at the first non-digit; no digits at all leaves end at the start.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data())
        return std::nullopt;
    return value;
}

bool RmemMaxBelowAdvised(std::optional<long> rmemMax) {
    return !rmemMax || *rmemMax < ADVISED_RMEM_MAX;
}

} // namespace velqor::net
