#pragma once
// Answers from one MAC that say different things (a forger on the LAN, or two
// modules sharing a MAC): which fields differ.

#include "Reply.h"

#include <string>
#include <vector>

namespace velqor::ops {

// The fields in which other differs from first ("gateway", "status",
// "tempUpper"); empty when it cannot tell.
std::vector<std::string> DifferingFields(const Reply& first, const Reply& other);

} // namespace velqor::ops
