#pragma once
// The checks that read the system's own tools and files, the platform's way.
// On Linux: ip, ss, nft, iptables, firewalld, ufw and /proc. Windows has none
// of them: there each such check says plainly what it does not look at
// (WindowsChecks), never that all is well.

#include "Doctor.h"
#include "SystemProbe.h"

#include <optional>
#include <string>
#include <vector>

namespace velqor::diagnose {

Check RouteCheck(ToolClock& tools, const std::vector<net::HostAddress>& adapters);
// The programs that hold UDP 1901 now; nothing when that cannot be read.
std::optional<std::vector<std::string>> ProgramsOnPort(ToolClock& tools);
Check PortCheck(const std::vector<net::NetFailure>& failures,
                const std::optional<std::vector<std::string>>& holders, const FailureWords& words);
// queueBytes: SO_RCVBUF as read back from the receiving socket (0 when none).
Check QueueCheck(int queueBytes);
Check FirewallCheck(ToolClock& tools, const std::vector<net::HostAddress>& replyAdapters);
Check RpFilterCheck(const std::vector<net::HostAddress>& adapters);

} // namespace velqor::diagnose
