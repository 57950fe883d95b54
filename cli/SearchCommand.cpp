#include "CliError.h"
#include "Commands.h"
#include "ModuleOps.h"

#include <cstdio>
#include <iostream>

namespace velqor::cli {

namespace {

std::string JoinNames(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names)
        text += (text.empty() ? "" : ",") + name;
    return text.empty() ? "-" : text;
}

} // namespace

int RunSearch(const LinkOptions& linkOptions, const SearchOptions& options) {
    ModuleLink link(linkOptions);
    std::cerr << "searching through " << JoinNames(link.adapterNames()) << " for "
              << options.seconds << " s\n";
    const auto modules =
        SearchModules(link, std::chrono::milliseconds(static_cast<long>(options.seconds * 1000)));

    if (options.json) {
        Json list = Json::array();
        for (const auto& m : modules) {
            Json item;
            item["ip"] = m.entry.addressText;
            item["mac"] = MacDashedText(m.entry.mac);
            item["name"] = m.entry.name;
            item["firmware"] = m.entry.firmwareVersion;
            item["adapters"] = m.adapters;
            list.push_back(std::move(item));
        }
        std::cout << list.dump(2) << "\n";
    } else {
        std::printf("%-15s  %-17s  %8s  %-10s  %s\n", "IP", "MAC", "FIRMWARE", "ADAPTERS", "NAME");
        for (const auto& m : modules)
            std::printf("%-15s  %-17s  %8u  %-10s  %s\n", m.entry.addressText.c_str(),
                        MacDashedText(m.entry.mac).c_str(), m.entry.firmwareVersion,
                        JoinNames(m.adapters).c_str(), m.entry.name.c_str());
        std::fflush(stdout);
    }
    std::cerr << modules.size() << (modules.size() == 1 ? " module" : " modules") << " found\n";
    return EXIT_OK;
}

} // namespace velqor::cli
