#pragma once
// Doctor's checks of this machine, read from it: everything up to the live
// search, which each front end runs on its own exchange. Both front ends run
// these, so both show the same findings in the same words.

#include "Doctor.h"
#include "SystemProbe.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velqor::diagnose {

// A doctor run ends within about 20 s whatever the tools do: the tools share
// 12 s, each at most 4 s; the live search listens at most 5 s.
inline constexpr std::chrono::milliseconds kTimePerTool{4000};
inline constexpr std::chrono::milliseconds kTimeForTools{12000};
inline constexpr std::chrono::milliseconds kLongestSearch{5000};

struct SystemCheckOptions {
    std::vector<std::string> interfaces; // empty: every adapter
    // For tests: the receive queue asked for, without SO_RCVBUFFORCE, as a user
    // without CAP_NET_ADMIN gets it.
    std::optional<int> testQueueBytes;
    FailureWords words; // the front end's words for a socket failure
};

// Adapters, routes, port 1901, the receive queue, the firewall and
// reverse-path filtering, each handed to found as it is made. With a stop,
// the run ends at the next step once it is stopped (the tool that runs is
// killed) and the checks not made are left out.
void CheckSystem(const SystemCheckOptions& options, const std::function<void(Check)>& found,
                 const ProbeStop* stop = nullptr);

} // namespace velqor::diagnose
