#include "CliError.h"
#include "Commands.h"
#include "JsonFile.h"
#include "ModuleOps.h"
#include "Output.h"
#include "ShellText.h"

#include "KernelLimits.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>

namespace velqor::cli {

namespace {

std::string JoinNames(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names)
        text += (text.empty() ? "" : ",") + name;
    return text.empty() ? "-" : text;
}

std::string Table(const std::vector<FoundModule>& modules) {
    std::string text;
    char line[256];
    std::snprintf(line, sizeof line, "%-15s  %-17s  %8s  %-10s  %s\n", "IP", "MAC", "FIRMWARE",
                  "ADAPTERS", "NAME");
    text += line;
    for (const auto& m : modules) {
        // A marked MAC answers from more than one address: see the warning.
        std::snprintf(line, sizeof line, "%-15s  %-17s%s %8u  ", m.entry.addressText.c_str(),
                      MacDashedText(m.entry.mac).c_str(), m.sharedMac ? "*" : " ",
                      m.entry.firmwareVersion);
        std::string adapters = TerminalSafe(JoinNames(m.adapters));
        adapters.resize(std::max<size_t>(adapters.size(), 10), ' ');
        text += line + adapters + "  " + TerminalSafe(m.entry.name) + "\n";
    }
    return text;
}

Json ModulesJson(const std::vector<FoundModule>& modules, int rounds, uint64_t dropped) {
    Json list = Json::array();
    for (const auto& m : modules) {
        Json item;
        item["ip"] = m.entry.addressText;
        item["mac"] = MacDashedText(m.entry.mac);
        item["name"] = m.entry.name;
        item["firmware"] = m.entry.firmwareVersion;
        item["adapters"] = m.adapters;
        item["sharedMac"] = m.sharedMac;
        list.push_back(std::move(item));
    }
    Json fields;
    fields["rounds"] = rounds;
    fields["dropped"] = dropped;
    fields["modules"] = std::move(list);
    return Document(std::move(fields));
}

void WarnSharedMacs(const std::vector<FoundModule>& modules) {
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
    std::cerr << "searching through " << TerminalSafe(JoinNames(link.adapterNames())) << ", up to "
              << Counted(static_cast<size_t>(options.rounds), "round", "rounds") << " of "
              << options.perRound.count() / 1000.0 << " s\n";
    const SearchResult result = SearchModules(link, options.perRound, options.rounds);

    out.write(options.json
                  ? DumpJson(ModulesJson(result.modules, result.rounds, result.kernelDrops), 2) +
                        "\n"
                  : Table(result.modules));
    out.commit();
    WarnSharedMacs(result.modules);
    if (result.kernelDrops > 0)
        std::cerr << KernelDropsWarning(result.kernelDrops, net::ReadRmemMax()) << "\n";
    std::cerr << Counted(result.modules.size(), "module", "modules") << " found ("
              << Counted(static_cast<size_t>(result.rounds), "search round", "search rounds")
              << ")\n";
    if (result.interrupted) {
        std::cerr << "velqorctl: interrupted; the modules heard so far are listed\n";
        return EXIT_INTERRUPTED;
    }
    return EXIT_OK;
}

} // namespace velqor::cli
