#pragma once
// `velqorctl doctor`: why a search may find nothing, checked in the order a
// reply travels: adapters, routes, port 1901, the receive queue, the firewall,
// reverse-path filtering, and a live search. Each check is built here from what
// was read, so that tests can hand in what a system would show; DoctorCommand
// reads the system. Nothing is ever changed.

#include "HostAddresses.h"
#include "NetErrorSink.h"
#include "ToolOutputs.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velqor::diagnose {

// Skipped: the platform has nothing to check it with (Windows has no rp_filter);
// the message says so, the fix may say what to do by hand.
enum class CheckStatus { Ok, Warning, Problem, Skipped };
std::string_view StatusName(CheckStatus status); // "ok", "warning", "problem", "skipped"

struct Check {
    std::string name; // "adapters", "routes", "port", "queue", "firewall", "rp_filter", "search"
    CheckStatus status = CheckStatus::Ok;
    std::string message;
    std::string fix; // empty when there is nothing to do
};

// Kernel queue a search reply takes on loopback (the skb's true size); a NIC's
// driver may charge more.
inline constexpr int kQueueBytesPerReply = 830;
// A search answered by this many modules at once should fit.
inline constexpr int kBurstModules = 1000;

// The adapters a search uses: the host's IPv4 addresses (loopback last), kept to
// the --interface names given, first ten.
std::vector<net::HostAddress> SearchAdapters(const std::vector<net::HostAddress>& host,
                                             const std::vector<std::string>& interfaces);
// The adapters whose path a module's reply takes: those that are not loopback,
// or loopback when nothing else is up (a simulator on this machine).
std::vector<net::HostAddress> ReplyAdapters(const std::vector<net::HostAddress>& adapters);

Check CheckAdapters(const std::vector<net::HostAddress>& host,
                    const std::vector<std::string>& interfaces);

// localTable: whether the routes include the local table (ip(8) shows it,
// /proc/net/route does not); noIpReason: why they did not come from ip(8).
Check CheckRoutes(const std::vector<net::HostAddress>& adapters,
                  const std::optional<std::vector<Route>>& routes, bool localTable,
                  std::string_view noIpReason = "ip(8) is not installed");

// How the front end words a socket failure in a check's message.
using FailureWords = std::function<std::string(const net::NetFailure&)>;

// How the port check names the tool that tells who holds the port.
struct PortHolderTool {
    std::string_view unknown; // said when no holder was read
    std::string_view command; // the command that names the holder
};
inline constexpr PortHolderTool kSsHolders{"ss cannot tell which one",
                                           "sudo ss -ulpn 'sport = :1901'"};

// failures: what binding the receiving socket and the adapter slots reported,
// binding as the tool does (SO_REUSEADDR). holders: from ss, when it ran.
Check CheckPort(const std::vector<net::NetFailure>& failures,
                const std::optional<std::vector<std::string>>& holders, const FailureWords& words,
                const PortHolderTool& tool = kSsHolders);

// queueBytes: SO_RCVBUF as read back from a socket opened as the tool opens it (0
// when none could be); rmemMax: net.core.rmem_max.
Check CheckQueue(int queueBytes, std::optional<long> rmemMax);
// Where the system has no rmem_max to raise (Windows): more rounds are the fix.
Check CheckQueueWithoutRmemMax(int queueBytes);

// rpFilter: the value in /proc/sys/net/ipv4/conf/NAME/rp_filter ("all" too).
Check CheckRpFilter(const std::vector<net::HostAddress>& adapters,
                    const std::function<std::optional<int>(const std::string&)>& rpFilter);

// The command that lets the replies into a firewalld zone; the zone named apart
// when its name cannot be pasted into a shell.
std::string FirewalldZoneFix(const std::string& zone);

// The search's outcome: modules heard, the adapters it went through, its socket
// failures; error when it could not start at all.
Check CheckSearch(size_t modules, const std::vector<std::string>& adapters,
                  const std::vector<net::NetFailure>& failures, const std::string& error,
                  const FailureWords& words);

} // namespace velqor::diagnose
