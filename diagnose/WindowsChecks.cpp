/*
 * Supplies fixed results for the checks that doctor skips on Windows, and a port check that works
 * from socket failures alone. No state is kept and nothing is read from the system here.
 */
#include "WindowsChecks.h"

namespace velqor::diagnose {

std::string WindowsFirewallRule() {
    // The two literals join into one command, so the blank that ends the first must stay.
    return "netsh advfirewall firewall add rule name=\"Velqor UDP 1901\" dir=in action=allow "
           "protocol=UDP localport=1901 profile=private";
}

Check WindowsRoutesCheck() {
    return {"routes",
            CheckStatus::Skipped,
            "not checked on Windows: its routing table is not read (ip and /proc/net/route are "
            "Linux's)",
            {}};
}

Check WindowsFirewallCheck() {
    // The last field carries the command itself, apart from the message that explains when to use
    // it.
    return {"firewall", CheckStatus::Skipped,
            "not checked on Windows: Windows Firewall's rules are not read, so doctor cannot "
            "tell whether it lets UDP 1901 in; if no module answers, let it in (in an "
            "administrator's command prompt; profile=domain or profile=public for a network of "
            "that kind)",
            WindowsFirewallRule()};
}

Check WindowsRpFilterCheck() {
    return {"rp_filter",
            CheckStatus::Skipped,
            "not checked on Windows: reverse-path filtering (rp_filter) is Linux's",
            {}};
}

Check WindowsPortCheck(const std::vector<net::NetFailure>& failures, const FailureWords& words) {
    static constexpr PortHolderTool netstat{"which one is not read on Windows",
                                            "netstat -a -n -o -p UDP"};
    // The missing holders mean nobody looked, which differs from an empty list; netstat tells the
    // user how to look.
    return CheckPort(failures, std::nullopt, words, netstat);
}

} // namespace velqor::diagnose
