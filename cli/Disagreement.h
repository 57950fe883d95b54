#pragma once
// Answers from one MAC that say different things (a forger on the LAN, or two
// modules sharing a MAC): which fields differ, in words for the warning.

#include "PendingRequests.h"

#include "Mac.h"
#include "Reply.h"

#include <span>
#include <string>
#include <vector>

namespace velqor::cli {

// "2 different answers to the network parameter read of 02-00-00-00-00-01
// (they differ in gateway, staticIp)".
std::string DisagreementText(exchange::RequestKind kind, const Mac& mac, const Reply& first,
                             std::span<const Reply> others);

} // namespace velqor::cli
