#include "CliError.h"
#include "Commands.h"
#include "MacArgument.h"
#include "ModuleOps.h"

#include <iostream>

namespace velqor::cli {

namespace {

// Searches once a second until a module with `wanted` answers or time is up.
// Also says whether `other` was heard meanwhile.
struct Confirmation {
    std::optional<FoundModule> wanted;
    bool otherHeard = false;
};

Confirmation AwaitModule(ModuleLink& link, const Mac& wanted, const std::optional<Mac>& other,
                         double seconds) {
    Confirmation result;
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    while (Clock::now() < deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        for (auto& m : SearchModules(link, std::min(left, std::chrono::milliseconds(1000)))) {
            if (m.entry.mac == wanted)
                result.wanted = m;
            else if (other && m.entry.mac == *other)
                result.otherHeard = true;
        }
        if (result.wanted)
            break;
    }
    return result;
}

} // namespace

int RunReset(const LinkOptions& linkOptions, const std::string& macText,
             const ConfirmOptions& options) {
    const Mac mac = RequireMac(macText);
    ModuleLink link(linkOptions);
    std::cerr << "restoring factory settings of " << MacDashedText(mac) << "\n";
    link.exchange().factoryReset(mac);
    const auto seen = AwaitModule(link, mac, std::nullopt, options.confirmSeconds);
    if (!seen.wanted)
        throw CliError(EXIT_NO_REPLY, "reset sent, but could not be confirmed: " +
                                          MacDashedText(mac) + " did not answer a search");
    std::cout << MacDashedText(mac) << " answers again at " << seen.wanted->entry.addressText
              << "\n";
    return EXIT_OK;
}

int RunSetMac(const LinkOptions& linkOptions, const std::string& macText,
              const std::string& newMacText, const ConfirmOptions& options) {
    const Mac mac = RequireMac(macText);
    const Mac newMac = RequireMac(newMacText, "new MAC");
    ModuleLink link(linkOptions);
    std::cerr << "writing MAC " << MacDashedText(newMac) << " into " << MacDashedText(mac) << "\n";
    link.exchange().writeMac(mac, newMac);
    const auto seen = AwaitModule(link, newMac, mac, options.confirmSeconds);
    if (seen.wanted) {
        std::cout << "the module answers as " << MacDashedText(newMac) << " at "
                  << seen.wanted->entry.addressText << "\n";
        return EXIT_OK;
    }
    if (seen.otherHeard)
        throw CliError(EXIT_REFUSED, "the module still answers as " + MacDashedText(mac));
    throw CliError(EXIT_NO_REPLY, "MAC write sent, but could not be confirmed: neither " +
                                      MacDashedText(mac) + " nor " + MacDashedText(newMac) +
                                      " answered a search");
}

} // namespace velqor::cli
