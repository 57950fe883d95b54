/*
 * Searches the network for modules and prints them as a table or as JSON, with progress, warnings
 * and the final count on standard error. RunSearch opens the output and the link, runs the search,
 * sorts the modules by address, passes them to one of the two writers, commits the output and then
 * warns. The sort must come first: WriteJson and WarnSharedIps find the modules at one address by
 * comparing neighbours. The exit code is settled last, and an interruption takes precedence over a
 * missed --expect count.
 */
#include "CliError.h"
#include "Commands.h"
#include "JsonFile.h"
#include "ModuleOps.h"
#include "Output.h"

#include "HostAddresses.h"
#include "JsonStream.h"
#include "KernelLimits.h"
#include "ModuleOrder.h"
#include "TerminalText.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <unordered_map>

namespace velqor::cli {

namespace {

// Joins with commas and no blanks, as in "eth0,eth1"; an empty list gives "-" so that the column
// is never blank.
std::string JoinNames(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names)
        text += (text.empty() ? "" : ",") + name;
    return text.empty() ? "-" : text;
}

// Interface names, one look-up per interface, not per module: a big LAN
// answers in thousands.
class InterfaceNames {
public:
    std::vector<std::string> of(const ops::FoundModule& module) {
        std::vector<std::string> names;
        for (const int index : module.interfaces) {
            // try_emplace adds an empty name for a new index and reports whether it did, so the
            // look-up runs once per index. An empty result stays cached as well and is left out of
            // the list.
            auto [name, added] = m_names.try_emplace(index);
            if (added)
                name->second = net::InterfaceName(index);
            if (!name->second.empty())
                names.push_back(name->second);
        }
        return names;
    }

private:
    std::unordered_map<int, std::string> m_names;
};

// A line at a time: a storm's hundred thousand modules are never one text.
void WriteTable(DataOutput& out, const std::vector<ops::FoundModule>& modules,
                InterfaceNames& interfaces) {
    char line[256];
    // Only the columns of bounded width go through the fixed buffer; adapters and name are
    // appended as strings below, so their length is not cut.
    std::snprintf(line, sizeof line, "%-15s  %-17s  %8s  %-10s  %s\n", "IP", "MAC", "FIRMWARE",
                  "ADAPTERS", "NAME");
    out.write(line);
    for (const auto& m : modules) {
        // A marked IP answers with more than one MAC, a marked MAC from more
        // than one address: see the warnings.
        const std::string ip = m.entry.addressText + (m.sharedIp ? "*" : "");
        // The marks use up column spacing: 16 and 1 here equal the header's 15 and 2, and the MAC
        // is followed by "*" or a blank, so marked and plain rows line up.
        std::snprintf(line, sizeof line, "%-16s %-17s%s %8u  ", ip.c_str(),
                      MacDashedText(m.entry.mac).c_str(), m.sharedMac ? "*" : " ",
                      m.entry.firmwareVersion);
        std::string adapters = TerminalSafe(JoinNames(interfaces.of(m)));
        // Pads to the header's width of 10 but never shortens: "eth0" gets six blanks, a longer
        // list pushes the name to the right.
        adapters.resize(std::max<size_t>(adapters.size(), 10), ' ');
        out.write(line + adapters + "  " + TerminalSafe(m.entry.name) + "\n");
    }
}

// The MACs of the other modules at the address of modules[at], in list order
// and at most ops::SHARED_IP_NAMED; the modules at one address are [first, end).
Json OthersAtAddress(const std::vector<ops::FoundModule>& modules, size_t first, size_t end,
                     size_t at) {
    Json others = Json::array();
    // The limit counts the names collected, not the positions passed. With first 2, end 5 and at
    // 3, the MACs of modules 2 and 4 are returned.
    for (size_t i = first; i < end && others.size() < ops::SHARED_IP_NAMED; ++i)
        if (i != at)
            others.push_back(MacDashedText(modules[i].entry.mac));
    return others;
}

// A module at a time, as the table. The modules are in address order.
void WriteJson(DataOutput& out, const std::vector<ops::FoundModule>& modules,
               InterfaceNames& interfaces, int rounds, uint64_t dropped) {
    // The stream hands its text to out piece by piece, so the whole document is never held in
    // memory.
    formats::JsonStream json([&](std::string_view text) { out.write(text); });
    json.field("rounds", rounds);
    json.field("dropped", dropped);
    json.beginList("modules");
    size_t first = 0, end = 0; // the modules at this module's address
    for (size_t at = 0; at < modules.size(); ++at) {
        const ops::FoundModule& m = modules[at];
        // The previous group is used up, so the next one is measured here. For addresses A, A, B
        // the group is [0, 2) at 0, stays so at 1, and becomes [2, 3) at 2. Each group is scanned
        // once, not once per module.
        if (at == end) {
            first = at;
            end = at + 1;
            while (end < modules.size() && modules[end].entry.address == m.entry.address)
                ++end;
        }
        Json item;
        item["ip"] = m.entry.addressText;
        item["mac"] = MacDashedText(m.entry.mac);
        item["name"] = m.entry.name;
        item["firmware"] = m.entry.firmwareVersion;
        item["adapters"] = interfaces.of(m);
        item["sharedMac"] = m.sharedMac;
        // The key is present for each module; an empty array means that its address is not shared.
        item["sharedIp"] = m.sharedIp ? OthersAtAddress(modules, first, end, at) : Json::array();
        json.item(item);
    }
    json.end();
}

// Gathers the addresses of the marked modules by MAC and writes one warning per MAC. The map puts
// the warnings in MAC order, while the addresses within one keep the list's order.
void WarnSharedMacs(const std::vector<ops::FoundModule>& modules) {
    std::map<Mac, std::vector<std::string>> addresses;
    for (const auto& m : modules)
        if (m.sharedMac)
            addresses[m.entry.mac].push_back(m.entry.addressText);
    for (const auto& [mac, list] : addresses) {
        std::string joined;
        for (const auto& a : list)
            joined += (joined.empty() ? "" : ", ") + a;
        std::cerr << "velqorctl: warning: " << MacDashedText(mac) << " answers from " << list.size()
                  << " addresses (" << joined
                  << "): modules that share a MAC cannot be told apart\n";
    }
}

// Modules are in address order: those at one address are side by side.
void WarnSharedIps(const std::vector<ops::FoundModule>& modules) {
    // Steps from group to group: end passes the last module at the address of first and becomes
    // the next first, so a shared address is warned of once and not once per module.
    for (size_t first = 0; first < modules.size();) {
        size_t end = first + 1;
        while (end < modules.size() && modules[end].entry.address == modules[first].entry.address)
            ++end;
        // The mark on the group's first module speaks for the whole group.
        if (modules[first].sharedIp)
            std::cerr << "velqorctl: warning: " << end - first << " modules answer from "
                      << modules[first].entry.addressText
                      << " (their MACs differ): they cannot all be reached there; give each "
                         "an address of its own (net set MAC --ip, or apply)\n";
        first = end;
    }
}

} // namespace

// Data goes to out and everything said to the user goes to standard error, so piped output holds
// only the table or the JSON.
int RunSearch(const LinkOptions& linkOptions, const SearchOptions& options) {
    DataOutput out(options.output);
    ModuleLink link(linkOptions);
    CatchInterrupts();
    // The reply time is a count of thousandths: 1500 is shown as 1.5 s.
    std::cerr << "searching through " << TerminalSafe(JoinNames(link.adapterNames()))
              << " until the network is quiet, up to "
              << Counted(static_cast<size_t>(options.rounds), "round", "rounds")
              << ", replies within " << options.replyTimeout.count() / 1000.0 << " s\n";
    SearchRun run = SearchModules(link, options.replyTimeout, options.rounds);
    ops::SearchResult& result = run.result;
    // By address, as a LAN is read; modules kept in place, not copied.
    ops::OrderByAddress(result.modules);
    InterfaceNames interfaces;
    if (options.json)
        WriteJson(out, result.modules, interfaces, result.rounds, result.kernelDrops);
    else
        WriteTable(out, result.modules, interfaces);
    // Committed before the warnings and the exit code, so an interrupted search or a missed
    // --expect still delivers its list.
    out.commit();
    WarnSharedIps(result.modules);
    WarnSharedMacs(result.modules);
    if (result.kernelDrops > 0)
        std::cerr << KernelDropsWarning(result.kernelDrops, net::ReadRmemMax()) << "\n";
    std::cerr << Counted(result.modules.size(), "module", "modules") << " found ("
              << Counted(static_cast<size_t>(result.rounds), "search round", "search rounds")
              << ")\n";
    if (result.capped)
        std::cerr << "velqorctl: warning: more modules answered than the " << ops::MODULES_KEPT
                  << " kept; the first " << ops::MODULES_KEPT << " heard are listed\n";
    // An empty result is not an error in itself: without --expect it still ends in EXIT_OK.
    if (result.modules.empty())
        std::cerr << "no module answered; 'velqorctl doctor' checks why a search finds nothing\n";
    // Comes before the --expect check, because an unfinished search cannot show that modules are
    // missing.
    if (run.interrupted) {
        std::cerr << "velqorctl: interrupted; the modules heard so far are listed\n";
        return EXIT_INTERRUPTED;
    }
    // The expected number is a minimum: with --expect 5, three modules give EXIT_NO_REPLY, while
    // five or six give EXIT_OK.
    if (options.expect && result.modules.size() < *options.expect) {
        std::cerr << "velqorctl: error: "
                  << (result.modules.empty() ? std::string("no module")
                                             : Counted(result.modules.size(), "module", "modules"))
                  << " answered, fewer than the " << *options.expect << " expected (--expect)\n";
        return EXIT_NO_REPLY;
    }
    return EXIT_OK;
}

} // namespace velqor::cli
