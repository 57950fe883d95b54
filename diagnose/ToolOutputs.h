#pragma once
// What doctor reads from the system's own tools, as text in and values out:
// `ip -j route`, /proc/net/route and `ss -ulpn`. The firewall tools' outputs
// are read in FirewallRules. No system is touched here, so tests and fuzzers
// hand in any text.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velqor::diagnose {

struct Route {
    std::string type; // "unicast", "broadcast", "local", ...
    std::string dst;  // "default", "255.255.255.255", "10.0.0.255", "10.0.0.0/24"
    std::string dev;
    std::string table; // "main", "local", ...
};
// `ip -j route show table all`; nothing when the text is not that.
std::optional<std::vector<Route>> ParseIpRoutes(std::string_view json);
// /proc/net/route: the main table only (no broadcast routes).
std::vector<Route> ParseProcRoutes(std::string_view text);

// "python3 (pid 42)" for each process `ss -ulpn` lists on port 1901; a socket it
// names no process for (another user's) is "a process of another user". A
// process chooses its own name: one that mimics ss's punctuation
// (`sshd",pid=1,fd=`) stays that process's name and never lends it another PID.
std::vector<std::string> PortHolders(std::string_view ssOutput);

} // namespace velqor::diagnose
