/*
 * Turns readings of the host's network state into check results, each with a status, a message
 * and, where there is something to do, a fix the user can follow. The functions open no files or
 * sockets: addresses, routes, bind failures, kernel limits and search results arrive as arguments
 * or through a callback. The checks share no state and can be built in any order. An unreadable
 * routing table, queue size or rp_filter value becomes a warning worded "cannot tell", not a pass.
 * Adapter and zone names enter a suggested command only when Pasteable accepts them, and then
 * through ShellQuoted; otherwise the text names them apart.
 */
#include "Doctor.h"

#include "ShellQuoting.h"

#include "AdapterSlots.h"
#include "KernelLimits.h"
#include "TerminalText.h"
#include "TextParsers.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

namespace velqor::diagnose {

namespace {

// The separator is added once text is non-empty, so {"a", "b"} gives "a, b" and an empty list
// gives "". Callers rely on that empty result to tell that there was nothing to report.
std::string Joined(const std::vector<std::string>& items, std::string_view separator = ", ") {
    std::string text;
    for (const auto& item : items)
        text += (text.empty() ? "" : std::string(separator)) + item;
    return text;
}

std::string AdapterText(const net::HostAddress& a) {
    return a.interfaceName + " " + FormatDottedQuad(a.address);
}

// Both the queue fix and the rp_filter fix point here, so settings kept from either end up in the
// same file.
const std::string kSysctlFile = "/etc/sysctl.d/60-velqor.conf";

} // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// one is added. The return after it covers a value outside the enum and reports it as the worst
// status.
std::string_view StatusName(CheckStatus status) {
    switch (status) {
    case CheckStatus::Ok:
        return "ok";
    case CheckStatus::Warning:
        return "warning";
    case CheckStatus::Problem:
        return "problem";
    case CheckStatus::Skipped:
        return "skipped";
    }
    return "problem";
}

std::vector<net::HostAddress> SearchAdapters(const std::vector<net::HostAddress>& host,
                                             const std::vector<std::string>& interfaces) {
    auto adapters = net::OnInterfaces(host, interfaces);
    // The size test matters because resize would otherwise pad a short list with
    // default-constructed addresses. Cutting from the end keeps the order, so the addresses kept
    // are a prefix of what OnInterfaces returned; CheckAdapters depends on that.
    if (adapters.size() > net::ADAPTER_SLOT_COUNT)
        adapters.resize(net::ADAPTER_SLOT_COUNT);
    return adapters;
}

std::vector<net::HostAddress> ReplyAdapters(const std::vector<net::HostAddress>& adapters) {
    std::vector<net::HostAddress> out;
    // The result is empty when the list holds only loopback or nothing at all; the input is then
    // returned as it came, so an empty input stays empty.
    std::copy_if(adapters.begin(), adapters.end(), std::back_inserter(out),
                 [](const net::HostAddress& a) { return !a.loopback; });
    return out.empty() ? adapters : out;
}

// Compares the full selection (asked) with the part that fits the adapter slots (used). Later
// findings override earlier ones: too many addresses replaces the fix, while its message is
// appended to the one already built.
Check CheckAdapters(const std::vector<net::HostAddress>& host,
                    const std::vector<std::string>& interfaces) {
    Check c{"adapters", CheckStatus::Ok, {}, {}};
    const auto asked = net::OnInterfaces(host, interfaces);
    const auto used = SearchAdapters(host, interfaces);
    // This return has to come before the all_of test below, which is true for an empty list and
    // would report that only loopback is up.
    if (used.empty()) {
        c.status = CheckStatus::Problem;
        if (!interfaces.empty()) {
            c.message = "no IPv4 address is up on --interface " + Joined(interfaces) +
                        ": a search has nothing to send through";
            c.fix = "name adapters that are up with an IPv4 address ('ip -br -4 addr' lists them)";
        } else {
            c.message = "no adapter with an IPv4 address is up, not even loopback: a search has "
                        "nothing to send through";
            c.fix = "bring up the adapter on the modules' network with an IPv4 address in their "
                    "subnet (your network settings, or: sudo ip link set DEV up)";
        }
        return c;
    }
    std::vector<std::string> names;
    for (const auto& a : used)
        names.push_back(AdapterText(a));
    c.message = Joined(names) + " (searched in this order)";
    if (std::all_of(used.begin(), used.end(), [](const auto& a) { return a.loopback; })) {
        c.status = CheckStatus::Warning;
        c.message = "only loopback is up (" + Joined(names) +
                    "): a search reaches only modules simulated on this machine";
        c.fix = "connect and bring up the adapter on the modules' network, with an IPv4 address "
                "in their subnet";
    }
    // used is a prefix of asked, so the entries from index used.size() on are exactly those not
    // searched. With 12 addresses and 10 slots, entries 10 and 11 are named. The number ten is
    // spelled out in the message and has to follow ADAPTER_SLOT_COUNT.
    if (asked.size() > used.size()) {
        std::vector<std::string> left;
        for (size_t i = used.size(); i < asked.size(); ++i)
            left.push_back(AdapterText(asked[i]));
        c.status = CheckStatus::Warning;
        c.message += "; only the first ten addresses are searched, not " + Joined(left);
        c.fix = "choose the adapters to search with --interface NAME";
    }
    return c;
}

// Collects what works in parts and what does not in problems. The problems go first in the
// message, and any of them lowers the status to Warning; none makes it a Problem.
Check CheckRoutes(const std::vector<net::HostAddress>& adapters,
                  const std::optional<std::vector<Route>>& routes, bool localTable,
                  std::string_view noIpReason) {
    Check c{"routes", CheckStatus::Ok, {}, {}};
    if (!routes) {
        c.status = CheckStatus::Warning;
        c.message = "cannot tell: the routing table could not be read (neither 'ip -j route' nor "
                    "/proc/net/route)";
        return c;
    }
    std::vector<std::string> found, missing;
    // Loopback is left out here when another adapter is up, so a missing broadcast route on it
    // raises no warning.
    for (const auto& a : ReplyAdapters(adapters)) {
        const auto broadcast = std::find_if(routes->begin(), routes->end(), [&](const Route& r) {
            return r.type == "broadcast" && r.dev == a.interfaceName;
        });
        if (broadcast != routes->end())
            found.push_back(a.interfaceName + " " + broadcast->dst);
        else
            missing.push_back(a.interfaceName);
    }
    // What a sender bound to 0.0.0.0 needs for 255.255.255.255.
    const auto limited = std::find_if(routes->begin(), routes->end(), [](const Route& r) {
        // Local routes describe addresses of this host and do not carry a packet out, so they do
        // not count. The first entry that fits is reported, whether it is the exact host route or
        // the default route.
        return r.type != "local" && (r.dst == "255.255.255.255" || r.dst == "default");
    });
    std::vector<std::string> parts;
    if (!found.empty())
        parts.push_back("broadcast routes: " + Joined(found));
    if (limited != routes->end())
        parts.push_back("255.255.255.255 goes out through " + limited->dev +
                        (limited->dst == "default" ? " (the default route)" : ""));
    c.message = Joined(parts, "; ");
    std::vector<std::string> problems, fixes;
    // Only a listing with the local table can prove that a broadcast route is absent. Without that
    // table the same gap is reported as unknown, and no fix is offered for it.
    if (!missing.empty() && localTable) {
        problems.push_back(Joined(missing) +
                           " has no broadcast route (an address without a subnet, /31 or /32): "
                           "replies sent to the subnet's broadcast address are not taken in");
        fixes.push_back("give " + missing.front() +
                        " an address with its subnet's prefix length (such as /24)");
    } else if (!missing.empty()) {
        problems.push_back("cannot tell whether " + Joined(missing) + " has a broadcast route (" +
                           std::string(noIpReason) +
                           "; /proc/net/route lists no broadcast routes)");
    }
    if (limited == routes->end()) {
        problems.push_back(
            "nothing routes 255.255.255.255 (no default route): velqor sends each search from an "
            "adapter's own address and needs none, but a program on this machine that broadcasts "
            "from 0.0.0.0, such as velqor-sim, cannot send its replies");
        const std::string command = "for velqor-sim on this machine: sudo ip route add "
                                    "255.255.255.255/32 dev ";
        // front() is undefined on an empty vector, hence the guard. Without an adapter the command
        // carries the placeholder DEV, which is also used when the name cannot be pasted.
        const std::string dev = adapters.empty() ? "" : adapters.front().interfaceName;
        if (adapters.empty())
            fixes.push_back(command + "DEV");
        else if (Pasteable(dev))
            fixes.push_back(command + ShellQuoted(dev));
        else
            fixes.push_back("with DEV standing for the adapter named " + dev +
                            " (a name that cannot be pasted into a shell), " + command + "DEV");
    }
    if (!problems.empty()) {
        c.status = CheckStatus::Warning;
        c.message = Joined(problems, "; ") + (c.message.empty() ? "" : "; " + c.message);
        c.fix = Joined(fixes, "; ");
    }
    return c;
}

// Without failures the port is fine, even when other programs have it open, since they share it.
// Any failure is a Problem, and EADDRINUSE among them selects the advice about another program.
Check CheckPort(const std::vector<net::NetFailure>& failures,
                const std::optional<std::vector<std::string>>& holders, const FailureWords& words,
                const PortHolderTool& tool) {
    Check c{"port", CheckStatus::Ok, {}, {}};
    // No holder list and an empty one are treated alike: held stays empty, and the message falls
    // back to tool.unknown when the port is in use.
    const std::string held =
        holders && !holders->empty() ? "it is open in " + Joined(*holders) : "";
    if (failures.empty()) {
        c.message = "UDP port 1901 can be bound as the tool binds it (shared, SO_REUSEADDR)" +
                    (held.empty() ? "" : "; " + held + ", which shares it");
        return c;
    }
    c.status = CheckStatus::Problem;
    std::vector<std::string> reasons;
    bool inUse = false;
    for (const auto& f : failures) {
        inUse = inUse || f.error == EADDRINUSE;
        const std::string reason = words(f);
        // Several adapters often fail for the same cause. Comparing the worded text, not the error
        // number, keeps each sentence once while failures worded differently all stay.
        if (std::find(reasons.begin(), reasons.end(), reason) == reasons.end())
            reasons.push_back(reason);
    }
    c.message = Joined(reasons, "; ");
    if (inUse) {
        c.message += ": another program holds UDP port 1901 without sharing it, so replies cannot "
                     "reach the tool" +
                     (held.empty() ? " (" + std::string(tool.unknown) + ")" : "; " + held);
        c.fix = "end the program that holds UDP port 1901 (" + std::string(tool.command) +
                " names it), then search again";
    } else {
        c.fix = "see the error; the tool needs a UDP socket on port 1901 of every adapter";
    }
    return c;
}

namespace {

// Offered when raising rmem_max would not help: the limit is not below the advised value, or the
// system has no such setting.
constexpr char kMoreRounds[] = "search with more rounds (velqorctl search --rounds 3): a later "
                               "round finds the modules whose replies were dropped";

// Shared by both public queue checks. hasRmemMax separates a system without the setting from one
// where its value could not be read, since rmemMax is empty in both cases.
Check QueueCheck(int queueBytes, std::optional<long> rmemMax, bool hasRmemMax) {
    Check c{"queue", CheckStatus::Ok, {}, {}};
    const long need = static_cast<long>(kBurstModules) * kQueueBytesPerReply;
    const std::string advised = std::to_string(net::ADVISED_RMEM_MAX);
    const std::string fix = "sudo sysctl -w net.core.rmem_max=" + advised +
                            "; to keep it after a restart: echo net.core.rmem_max=" + advised +
                            " | sudo tee " + kSysctlFile;
    if (queueBytes <= 0) {
        c.status = CheckStatus::Warning;
        c.message = "cannot tell: no socket could be opened to read the receive queue";
        return c;
    }
    // Integer division rounds down: 425984 bytes / 830 gives room for 513 replies. The need is
    // 1000 * 830 = 830000 bytes.
    const long room = queueBytes / kQueueBytesPerReply;
    c.message = "the receive queue holds " + std::to_string(queueBytes) +
                " bytes: room for about " + std::to_string(room) + " replies at once (" +
                std::to_string(kBurstModules) + " modules answering one search need about " +
                std::to_string(need) + ")";
    // Linux reports twice the buffer size that was requested, so an ordinary socket reads back at
    // most 2 * rmem_max. With rmem_max at 212992, a reading above 425984 means the limit was
    // passed. That earns a warning only if the ordinary maximum would not hold the burst, as here,
    // where 425984 is below 830000.
    if (queueBytes < need) {
        c.status = CheckStatus::Warning;
        c.message += "; replies beyond that are dropped, and only a later round finds those "
                     "modules" +
                     (rmemMax ? " (net.core.rmem_max is " + std::to_string(*rmemMax) + ")" : "");
        // Raising rmem_max helps only when it is lower than what is advised.
        c.fix = hasRmemMax && net::RmemMaxBelowAdvised(rmemMax) ? fix : kMoreRounds;
    } else if (rmemMax && queueBytes > 2 * *rmemMax && 2 * *rmemMax < need) {
        // Root may pass rmem_max; the window run by a user gets what rmem_max allows.
        c.status = CheckStatus::Warning;
        c.message += "; this run passed net.core.rmem_max (" + std::to_string(*rmemMax) +
                     ") with CAP_NET_ADMIN: run without it, the tool gets room for about " +
                     std::to_string(2 * *rmemMax / kQueueBytesPerReply) + " replies";
        c.fix = fix;
    }
    return c;
}

} // namespace

Check CheckQueue(int queueBytes, std::optional<long> rmemMax) {
    return QueueCheck(queueBytes, rmemMax, true);
}

Check CheckQueueWithoutRmemMax(int queueBytes) {
    return QueueCheck(queueBytes, std::nullopt, false);
}

// Sorts the adapters into fine, strict and unknown by their effective mode. Strict or unknown ones
// make the check a Warning, and the fix covers the strict ones only.
Check CheckRpFilter(const std::vector<net::HostAddress>& adapters,
                    const std::function<std::optional<int>(const std::string&)>& rpFilter) {
    Check c{"rp_filter", CheckStatus::Ok, {}, {}};
    std::vector<std::string> fine, strict, unknown;
    const auto all = rpFilter("all");
    for (const auto& a : adapters) {
        if (a.loopback)
            continue; // replies from this machine are not filtered
        const auto own = rpFilter(a.interfaceName);
        // Both values are needed, because the one that cannot be read might be the higher. An
        // unreadable "all" therefore makes each adapter other than loopback unknown.
        if (!all || !own) {
            unknown.push_back(a.interfaceName);
            continue;
        }
        // The kernel applies the higher of the two.
        const int value = std::max(*all, *own);
        // Examples: all=0 with own=1 gives 1, strict; all=1 with own=2 gives 2, loose. Only strict
        // mode is reported as dropping replies.
        if (value == 1)
            strict.push_back(a.interfaceName);
        else
            fine.push_back(a.interfaceName + (value == 0 ? " off" : " loose"));
    }
    if (strict.empty() && unknown.empty()) {
        c.message =
            fine.empty()
                ? "only loopback is searched: reverse-path filtering does not apply"
                : "reverse-path filtering lets replies from other subnets in: " + Joined(fine);
        return c;
    }
    c.status = CheckStatus::Warning;
    std::vector<std::string> parts;
    if (!strict.empty()) {
        parts.push_back("strict reverse-path filtering (rp_filter=1) on " + Joined(strict) +
                        " drops replies from a module whose address lies outside that adapter's "
                        "subnets (a factory-set module, or one set for another network)");
        // Since the higher value applies, all=2 lifts the effective mode to loose. The settings of
        // the strict adapters follow it in the same command.
        std::string settings = "net.ipv4.conf.all.rp_filter=2";
        std::vector<std::string> apart;
        for (const auto& name : strict) {
            // A name goes into the command only if it has a sysctl key and can be pasted;
            // otherwise it is listed in apart for a change by hand, and the command still works
            // for the rest.
            const auto key = SysctlInterfaceKey(name, "rp_filter");
            if (key && Pasteable(name))
                settings += " " + ShellQuoted(*key + "=2");
            else
                apart.push_back(name);
        }
        c.fix = "make it loose: sudo sysctl -w " + settings +
                "; to keep it, write the same "
                "settings into " +
                kSysctlFile;
        if (!apart.empty())
            c.fix += "; set rp_filter to 2 by hand for the adapter named " + Joined(apart) +
                     " (a name that cannot be pasted into a command)";
    }
    if (!unknown.empty())
        parts.push_back("cannot tell for " + Joined(unknown) +
                        ": /proc/sys/net/ipv4/conf/*/rp_filter cannot be read");
    if (!fine.empty())
        parts.push_back(Joined(fine));
    c.message = Joined(parts, "; ");
    return c;
}

std::string FirewalldZoneFix(const std::string& zone) {
    if (!Pasteable(zone))
        return "add the service velqor to the firewalld zone named " + zone +
               " (a name that cannot be pasted into a command), then: sudo firewall-cmd --reload";
    // --permanent changes only the stored configuration, so the reload is what makes the service
    // active. The option is quoted as a whole, together with the zone name.
    return "sudo firewall-cmd --permanent " + ShellQuoted("--zone=" + zone) +
           " --add-service=velqor && sudo firewall-cmd --reload";
}

// A search that could not start is a Problem. One that ran is a Problem when no module answered
// and sockets failed, a Warning when just one of these holds, and Ok when modules answered without
// failures.
Check CheckSearch(size_t modules, const std::vector<std::string>& adapters,
                  const std::vector<net::NetFailure>& failures, const std::string& error,
                  const FailureWords& words) {
    Check c{"search", CheckStatus::Ok, {}, {}};
    const std::string more = "see the lines above and docs/troubleshooting.md";
    // Nothing was sent in this case, so the module count and adapter list carry no information and
    // are left out of the message.
    if (!error.empty()) {
        c.status = CheckStatus::Problem;
        c.message = "no search was sent: " + error;
        c.fix = more;
        return c;
    }
    // Failures with the same wording are merged, as in CheckPort, so that one cause on many
    // adapters reads as one reason.
    std::vector<std::string> reasons;
    for (const auto& f : failures) {
        const std::string reason = words(f);
        if (std::find(reasons.begin(), reasons.end(), reason) == reasons.end())
            reasons.push_back(reason);
    }
    c.message = (modules == 0 ? std::string("no module") : Counted(modules, "module", "modules")) +
                " answered one search through " +
                (adapters.empty() ? std::string("no adapter") : Joined(adapters));
    if (!reasons.empty())
        c.message += "; " + Joined(reasons, "; ");
    if (modules == 0) {
        // Silence without a socket error may just mean that no module is there, which is why it
        // stays a Warning.
        c.status = reasons.empty() ? CheckStatus::Warning : CheckStatus::Problem;
        c.fix = "check that the modules are powered and cabled to this adapter's network; " + more;
    } else if (!reasons.empty()) {
        c.status = CheckStatus::Warning;
        c.fix = more;
    }
    return c;
}

} // namespace velqor::diagnose
