#pragma once
// The kernel's cap on a socket's receive queue, which decides how many replies
// to one search can wait at once.

#include <optional>

namespace velqor::net {

// What the tools advise for net.core.rmem_max: room for a thousand replies.
inline constexpr long ADVISED_RMEM_MAX = 4194304;

// net.core.rmem_max, read from /proc; nothing when it cannot be read.
std::optional<long> ReadRmemMax();

// Whether advising ADVISED_RMEM_MAX can help: rmem_max is lower, or unknown.
bool RmemMaxBelowAdvised(std::optional<long> rmemMax);

} // namespace velqor::net
