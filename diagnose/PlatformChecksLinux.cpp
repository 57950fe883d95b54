/*
 * Runs the machine's own tools and reads files under /proc and /etc to judge whether replies on
 * UDP 1901 can reach this host. Data passes from the text of a tool or file through a parser to a
 * judging function, which yields a Check. The firewall part is the longest: firewalld and ufw are
 * asked first, because whether they could be judged is handed on to the parsers of the nftables
 * and iptables rules. Each source gives Findings, and these are merged into one Check at the end.
 * The functions after the unnamed namespace are thin entries to these helpers.
 */
#include "PlatformChecks.h"

#include "FirewallRules.h"

#include "KernelLimits.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace velqor::diagnose {

namespace {

// A text without a newline is taken whole, since find() then gives npos. An empty text, or one
// that starts with a newline, becomes the stock phrase.
std::string FirstLine(const std::string& text) {
    const std::string line = text.substr(0, text.find('\n'));
    return line.empty() ? "no reason given" : line;
}

// Cuts newlines and spaces from the end alone, so "running\n" compares equal to "running"; spaces
// in front stay.
std::string Trim(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Asks ip first and falls back to /proc/net/route when ip is absent, fails or prints what cannot
// be parsed. noIp holds the reason for the fallback, and CheckRoutes gets it beside the file's
// routes, or beside nullopt when the file cannot be read either.
Check ReadRoutes(ToolClock& tools, const std::vector<net::HostAddress>& adapters) {
    const ProgramRun ip = tools.run("ip", {"-j", "-4", "route", "show", "table", "all"});
    std::string noIp = "ip(8) is not installed";
    if (ip.exitCode == 0) {
        if (auto routes = ParseIpRoutes(ip.out))
            return CheckRoutes(adapters, routes, true);
        noIp = "the output of 'ip -j route' cannot be read";
    } else if (ip.found) {
        noIp = "'ip -j route' failed: " + FirstLine(ip.err);
    }
    const auto file = ReadSmallFile("/proc/net/route");
    return CheckRoutes(adapters, file ? std::optional(ParseProcRoutes(*file)) : std::nullopt, false,
                       noIp);
}

// ---- firewall ----

struct Finding {
    CheckStatus status = CheckStatus::Ok;
    std::string text;
    // Empty where there is nothing to advise; such a finding adds nothing to the merged fix.
    std::string fix;
};

std::vector<net::HostAddress> NotLoopback(const std::vector<net::HostAddress>& adapters) {
    std::vector<net::HostAddress> out;
    std::copy_if(adapters.begin(), adapters.end(), std::back_inserter(out),
                 [](const auto& a) { return !a.loopback; });
    return out;
}

// Asks for a verdict per adapter and lets the worst one win: the first drop returns at once, the
// first unclear rule is kept while later adapters are still looked at, and Ok is left when neither
// turned up. With eth0 unclear and wlan0 dropped, the answer is the Problem on wlan0.
Finding JudgeRules(const std::string& tool, const firewall::Ruleset& rules,
                   const std::vector<net::HostAddress>& adapters) {
    if (rules.base.empty())
        return {CheckStatus::Ok, tool + " has no input filter", {}};
    // Without an adapter, the rules that name none still tell.
    std::vector<std::string> names{""};
    if (!adapters.empty())
        names.clear();
    for (const auto& a : adapters)
        names.push_back(a.interfaceName);
    std::optional<Finding> unclear;
    for (const auto& name : names) {
        const std::string on = name.empty() ? "" : " on " + name;
        const firewall::Verdict v = firewall::Judge(rules, name);
        if (v.kind == firewall::Verdict::Kind::Dropped)
            return {CheckStatus::Problem, tool + " drops UDP 1901 arriving" + on + ": " + v.where,
                    v.fix + " (and keep it in the firewall's configuration)"};
        if (v.kind == firewall::Verdict::Kind::Unclear && !unclear)
            unclear = Finding{CheckStatus::Warning,
                              "cannot tell whether " + tool + " lets UDP 1901 in" + on + ": " +
                                  v.where + " may or may not match a module's reply",
                              "look at that rule" +
                                  (v.fix.empty() ? "" : "; to let the replies in: " + v.fix)};
    }
    return unclear.value_or(Finding{CheckStatus::Ok, tool + " lets UDP 1901 in", {}});
}

// nullopt means that firewall-cmd was not found. judged turns true once firewalld is known to run,
// even if a zone then stays unclear. The caller uses it to leave firewalld's own nftables table
// out, so it must stay false on the earlier returns.
std::optional<Finding> Firewalld(ToolClock& tools, const std::vector<net::HostAddress>& adapters,
                                 bool& judged) {
    const ProgramRun state = tools.run("firewall-cmd", {"--state"});
    if (!state.found)
        return std::nullopt;
    if (state.timedOut)
        return Finding{CheckStatus::Warning,
                       "cannot tell whether firewalld is running: " + FirstLine(state.err),
                       {}};
    if (Trim(state.out) != "running")
        return Finding{CheckStatus::Ok, "firewalld is not running", {}};
    judged = true;
    const std::string fix = "sudo firewall-cmd --permanent --add-service=velqor && sudo "
                            "firewall-cmd --reload";
    if (adapters.empty())
        return Finding{CheckStatus::Ok, "firewalld lets loopback in", {}};
    std::optional<Finding> unclear;
    for (const auto& a : adapters) {
        const ProgramRun of =
            tools.run("firewall-cmd", {"--get-zone-of-interface=" + a.interfaceName});
        std::string zone = of.exitCode == 0 ? Trim(of.out) : "";
        // An interface bound to no zone makes the query fail or come back empty; the default zone
        // applies to it then.
        if (zone.empty())
            zone = Trim(tools.run("firewall-cmd", {"--get-default-zone"}).out);
        const ProgramRun listing = tools.run("firewall-cmd", {"--zone=" + zone, "--list-all"});
        if (listing.exitCode != 0) {
            unclear = Finding{
                CheckStatus::Warning,
                "cannot ask firewalld about zone '" + zone + "': " + FirstLine(listing.err), fix};
            // Goes on to the next adapter, as a zone that plainly blocks must still win over this
            // warning.
            continue;
        }
        switch (firewall::FirewalldZoneAllows(listing.out)) {
        case firewall::Match::No:
            return Finding{CheckStatus::Problem,
                           "firewalld's zone '" + zone + "' (on " + a.interfaceName +
                               ") does not let UDP 1901 in",
                           FirewalldZoneFix(zone)};
        case firewall::Match::Maybe:
            if (!unclear)
                unclear = Finding{CheckStatus::Warning,
                                  "cannot tell whether firewalld's zone '" + zone +
                                      "' lets UDP 1901 in: its rich rules are not read",
                                  fix};
            break;
        case firewall::Match::Yes:
            break;
        }
    }
    return unclear.value_or(Finding{CheckStatus::Ok, "firewalld lets UDP 1901 in", {}});
}

// Prefers ufw's own status and falls back to its configuration file, which tells whether ufw is
// enabled but not what it allows. judged is set once the rules were parsed, so after the fallback
// the caller still judges the raw tables.
std::optional<Finding> Ufw(ToolClock& tools, const std::vector<net::HostAddress>& adapters,
                           bool& judged) {
    if (FindProgram("ufw").empty())
        return std::nullopt;
    const ProgramRun status = tools.run("ufw", {"status", "verbose"});
    if (status.exitCode == 0 && status.out.find("Status:") != std::string::npos) {
        std::map<std::string, std::string> apps;
        // A rule may name an application in place of ports, so the ports of each listed name are
        // fetched before the rules are parsed.
        for (const auto& name : firewall::UfwApplications(status.out))
            apps[name] = firewall::UfwAppPorts(tools.run("ufw", {"app", "info", name}).out);
        const auto rules = firewall::ParseUfwStatus(status.out, apps);
        if (!rules)
            return Finding{CheckStatus::Ok, "ufw is inactive", {}};
        judged = true;
        if (adapters.empty())
            return Finding{CheckStatus::Ok, "ufw lets loopback in", {}};
        Finding f = JudgeRules("ufw", *rules, adapters);
        // The advice from JudgeRules speaks of the raw rule; ufw's own command replaces it.
        if (f.status == CheckStatus::Problem)
            f.fix = "sudo ufw allow Velqor";
        return f;
    }
    const auto conf = ReadSmallFile("/etc/ufw/ufw.conf");
    if (!conf)
        return Finding{CheckStatus::Warning,
                       "cannot tell whether ufw is enabled: neither 'ufw status' (" +
                           FirstLine(status.err + status.out) + ") nor /etc/ufw/ufw.conf answers",
                       "run 'sudo velqorctl doctor'"};
    // The setting counts at the start of the file or of a line, so "#ENABLED=yes" is not taken for
    // enabled.
    if (conf->find("\nENABLED=yes") == std::string::npos && !conf->starts_with("ENABLED=yes"))
        return Finding{CheckStatus::Ok, "ufw is not enabled", {}};
    return Finding{CheckStatus::Warning, "ufw is enabled, but only root may read its rules",
                   "run 'sudo velqorctl doctor' to read them; 'sudo ufw allow Velqor' lets the "
                   "replies in"};
}

// firewalld and ufw are given the adapters without loopback, whereas the nftables and iptables
// rules are judged for all that were passed in. The order in which findings are added here is also
// their order in the message.
Check CheckFirewall(ToolClock& tools, const std::vector<net::HostAddress>& adapters) {
    const auto outside = NotLoopback(adapters);
    std::vector<Finding> findings;
    bool firewalldJudged = false, ufwJudged = false;
    if (auto f = Firewalld(tools, outside, firewalldJudged))
        findings.push_back(*f);
    else
        findings.push_back({CheckStatus::Ok, "firewalld is not installed", {}});
    if (auto f = Ufw(tools, outside, ufwJudged))
        findings.push_back(*f);

    // Tables that firewalld and ufw fill are judged through them above.
    std::vector<std::string> skip;
    // Skipping depends on judged, not on installed: a table whose front end gave no verdict must
    // be judged from its rules, or a drop in it would go unnoticed.
    if (firewalldJudged)
        skip.push_back("inet firewalld");
    if (ufwJudged)
        skip.insert(skip.end(), {"ip filter", "ip6 filter"});
    const ProgramRun nft = tools.run("nft", {"-j", "list", "ruleset"});
    // Stays false when nft is absent, fails or cannot be parsed; iptables then has to answer even
    // if it is backed by nf_tables.
    bool nftRead = false;
    if (nft.found && nft.exitCode == 0) {
        if (const auto rules = firewall::ParseNftJson(nft.out, skip)) {
            nftRead = true;
            findings.push_back(JudgeRules("nftables", *rules, adapters));
        } else {
            findings.push_back({CheckStatus::Warning, "cannot read nft's output", {}});
        }
    } else if (nft.found) {
        findings.push_back({CheckStatus::Warning,
                            "cannot read the nftables rules (" + FirstLine(nft.err) + ")",
                            "run 'sudo velqorctl doctor' to read them"});
    }

    const ProgramRun version = tools.run("iptables", {"-V"});
    // An iptables that reports nf_tables shows rules which nft lists as well, so asking both would
    // report them twice.
    const bool nftBacked = version.out.find("nf_tables") != std::string::npos;
    std::vector<std::string> iptables;
    if (version.found && !(nftBacked && nftRead))
        iptables.push_back("iptables");
    // Rules in the legacy tables, beside nftables: their names are listed here.
    const auto legacy = ReadSmallFile("/proc/net/ip_tables_names");
    if (nftBacked && legacy && !legacy->empty() && !FindProgram("iptables-legacy").empty())
        iptables.push_back("iptables-legacy");
    for (const auto& tool : iptables) {
        const ProgramRun rules = tools.run(tool, {"-S"});
        if (rules.exitCode == 0)
            findings.push_back(
                JudgeRules(tool, firewall::ParseIptablesRules(rules.out, ufwJudged), adapters));
        else
            findings.push_back({CheckStatus::Warning,
                                "cannot read the " + tool + " rules (" + FirstLine(rules.err) + ")",
                                "run 'sudo velqorctl doctor' to read them"});
    }
    // Asks whether the tools exist, not whether they worked: a tool that was found but failed has
    // added its own warning above.
    if (!nft.found && !version.found)
        findings.push_back({CheckStatus::Warning,
                            "cannot tell: neither nft nor iptables is installed to read the "
                            "kernel's packet filter",
                            "install nftables to let doctor read the rules"});

    Check c{"firewall", CheckStatus::Ok, {}, {}};
    // std::max compares CheckStatus by the order of its enumerators, so the gravest finding sets
    // the status.
    for (const auto& f : findings)
        c.status = std::max(c.status, f.status);
    std::vector<std::string> texts, fixes;
    // The message carries all findings, but fixes come from those at the final status: with a
    // Problem from ufw and a Warning from nft, just ufw's command is given. Equal fixes are kept
    // once, such as the advice to run doctor with sudo when both nft and iptables refuse.
    for (const auto& f : findings) {
        texts.push_back(f.text);
        if (f.status == c.status && !f.fix.empty() &&
            std::find(fixes.begin(), fixes.end(), f.fix) == fixes.end())
            fixes.push_back(f.fix);
    }
    for (const auto& t : texts)
        c.message += (c.message.empty() ? "" : "; ") + t;
    for (const auto& f : fixes)
        c.fix += (c.fix.empty() ? "" : "; ") + f;
    return c;
}

std::optional<int> ReadRpFilter(const std::string& name) {
    // An adapter's name cannot climb out of the folder.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return std::nullopt;
    const auto text = ReadSmallFile("/proc/sys/net/ipv4/conf/" + name + "/rp_filter");
    if (!text || text->empty())
        return std::nullopt;
    // atoi stops at the newline, so "2\n" gives 2. A missing or empty file has already given
    // nullopt, which keeps it apart from a setting of 0.
    return std::atoi(text->c_str());
}

} // namespace

Check RouteCheck(ToolClock& tools, const std::vector<net::HostAddress>& adapters) {
    return ReadRoutes(tools, adapters);
}

// The filter leaves sockets bound to local port 1901, listed without a header line. nullopt means
// that ss gave no usable answer; an empty listing from a successful run still goes to PortHolders.
std::optional<std::vector<std::string>> ProgramsOnPort(ToolClock& tools) {
    const ProgramRun ss = tools.run("ss", {"-H", "-u", "-l", "-n", "-p", "sport = :1901"});
    if (ss.exitCode != 0)
        return std::nullopt;
    return PortHolders(ss.out);
}

Check PortCheck(const std::vector<net::NetFailure>& failures,
                const std::optional<std::vector<std::string>>& holders, const FailureWords& words) {
    return CheckPort(failures, holders, words);
}

Check QueueCheck(int queueBytes) {
    return CheckQueue(queueBytes, net::ReadRmemMax());
}

Check FirewallCheck(ToolClock& tools, const std::vector<net::HostAddress>& replyAdapters) {
    return CheckFirewall(tools, replyAdapters);
}

// ReadRpFilter is passed as a function, so CheckRpFilter decides which names are looked up.
Check RpFilterCheck(const std::vector<net::HostAddress>& adapters) {
    return CheckRpFilter(adapters, ReadRpFilter);
}

} // namespace velqor::diagnose
