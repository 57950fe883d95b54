/*
 * Answers the same questions as the Linux side through Windows functions; the tools' clock, the
 * adapters and the port holders passed in go unused.
 */
#include "PlatformChecks.h"
#include "WindowsChecks.h"

namespace velqor::diagnose {

Check RouteCheck(ToolClock&, const std::vector<net::HostAddress>&) {
    return WindowsRoutesCheck();
}

// nullopt says that the holders are unknown, which differs from an empty list.
std::optional<std::vector<std::string>> ProgramsOnPort(ToolClock&) {
    return std::nullopt;
}

Check PortCheck(const std::vector<net::NetFailure>& failures,
                const std::optional<std::vector<std::string>>&, const FailureWords& words) {
    return WindowsPortCheck(failures, words);
}

Check QueueCheck(int queueBytes) {
    return CheckQueueWithoutRmemMax(queueBytes);
}

Check FirewallCheck(ToolClock&, const std::vector<net::HostAddress>&) {
    return WindowsFirewallCheck();
}

Check RpFilterCheck(const std::vector<net::HostAddress>&) {
    return WindowsRpFilterCheck();
}

} // namespace velqor::diagnose
