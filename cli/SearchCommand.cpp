#include "CliError.h"
#include "Commands.h"
#include "JsonFile.h"
#include "ModuleOps.h"
#include "Output.h"
#include "ShellText.h"

#include "HostAddresses.h"
#include "JsonStream.h"
#include "KernelLimits.h"
#include "ModuleOrder.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <unordered_map>

namespace velqor::cli {

namespace {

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
    std::snprintf(line, sizeof line, "%-15s  %-17s  %8s  %-10s  %s\n", "IP", "MAC", "FIRMWARE",
                  "ADAPTERS", "NAME");
    out.write(line);
    for (const auto& m : modules) {
        // A marked MAC answers from more than one address: see the warning.
        std::snprintf(line, sizeof line, "%-15s  %-17s%s %8u  ", m.entry.addressText.c_str(),
                      MacDashedText(m.entry.mac).c_str(), m.sharedMac ? "*" : " ",
                      m.entry.firmwareVersion);
        std::string adapters = TerminalSafe(JoinNames(interfaces.of(m)));
        adapters.resize(std::max<size_t>(adapters.size(), 10), ' ');
        out.write(line + adapters + "  " + TerminalSafe(m.entry.name) + "\n");
    }
}

// A module at a time, as the table.
void WriteJson(DataOutput& out, const std::vector<ops::FoundModule>& modules,
               InterfaceNames& interfaces, int rounds, uint64_t dropped) {
    formats::JsonStream json([&](std::string_view text) { out.write(text); });
    json.field("rounds", rounds);
    json.field("dropped", dropped);
    json.beginList("modules");
    for (const auto& m : modules) {
        Json item;
        item["ip"] = m.entry.addressText;
        item["mac"] = MacDashedText(m.entry.mac);
        item["name"] = m.entry.name;
        item["firmware"] = m.entry.firmwareVersion;
        item["adapters"] = interfaces.of(m);
        item["sharedMac"] = m.sharedMac;
        json.item(item);
    }
    json.end();
}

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

} // namespace

int RunSearch(const LinkOptions& linkOptions, const SearchOptions& options) {
    DataOutput out(options.output);
    ModuleLink link(linkOptions);
    CatchInterrupts();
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
    out.commit();
    WarnSharedMacs(result.modules);
    if (result.kernelDrops > 0)
        std::cerr << KernelDropsWarning(result.kernelDrops, net::ReadRmemMax()) << "\n";
    std::cerr << Counted(result.modules.size(), "module", "modules") << " found ("
              << Counted(static_cast<size_t>(result.rounds), "search round", "search rounds")
              << ")\n";
    if (result.capped)
        std::cerr << "velqorctl: warning: more modules answered than the " << ops::MODULES_KEPT
                  << " kept; the first " << ops::MODULES_KEPT << " heard are listed\n";
    if (run.interrupted) {
        std::cerr << "velqorctl: interrupted; the modules heard so far are listed\n";
        return EXIT_INTERRUPTED;
    }
    return EXIT_OK;
}

} // namespace velqor::cli
