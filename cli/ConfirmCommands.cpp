#include "CliError.h"
#include "Commands.h"
#include "MacArgument.h"
#include "ModuleOps.h"

#include <cmath>
#include <iostream>

namespace velqor::cli {

namespace {

// Searches once a second until a module with `wanted` answers (at `at`, when
// given) or time is up. Also says whether `other` was heard meanwhile.
struct Confirmation {
    std::optional<FoundModule> wanted;
    bool otherHeard = false;
};

Confirmation AwaitModule(ModuleLink& link, const Mac& wanted, const std::optional<Mac>& other,
                         const std::optional<uint32_t>& at, double seconds) {
    Confirmation result;
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(static_cast<long>(std::ceil(seconds * 1000)));
    while (Clock::now() < deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        const auto round = std::min(left, std::chrono::milliseconds(1000));
        for (auto& m : SearchModules(link, round).modules) {
            if (m.entry.mac == wanted && (!at || m.entry.address == *at))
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
    const auto seen = AwaitModule(link, mac, std::nullopt, std::nullopt, options.confirmSeconds);
    if (!seen.wanted)
        throw CliError(EXIT_NO_REPLY, "reset sent, but could not be confirmed: " +
                                          MacDashedText(mac) + " did not answer a search");
    std::cerr << MacDashedText(mac) << " answers again at " << seen.wanted->entry.addressText
              << "\n";
    return EXIT_OK;
}

int RunSetMac(const LinkOptions& linkOptions, const std::string& macText,
              const std::string& newMacText, const ConfirmOptions& options) {
    const Mac mac = RequireMac(macText);
    const Mac newMac = RequireMac(newMacText, "NEW-MAC");
    if (const auto reason = UnassignableMacReason(newMac))
        throw BadValue("NEW-MAC: " + MacDashedText(newMac) + " " + *reason +
                       "; a module cannot be given it");
    if (newMac == mac) {
        std::cerr << "nothing to change: the module already has " << MacDashedText(mac)
                  << "; nothing sent\n";
        return EXIT_OK;
    }
    ModuleLink link(linkOptions);
    // Two modules with one MAC cannot be told apart by anything that follows,
    // so look before writing.
    std::optional<uint32_t> address;
    for (const auto& m : SearchModules(link, linkOptions.replyTimeout).modules) {
        if (m.entry.mac == mac)
            address = m.entry.address;
        if (m.entry.mac == newMac && !options.force)
            throw CliError(EXIT_REFUSED, MacDashedText(newMac) + " already answers a search (at " +
                                             m.entry.addressText +
                                             "); writing it would give two modules one MAC "
                                             "(--force writes it all the same)");
    }
    std::cerr << "writing MAC " << MacDashedText(newMac) << " into " << MacDashedText(mac) << "\n";
    link.exchange().writeMac(mac, newMac);
    const auto seen = AwaitModule(link, newMac, mac, address, options.confirmSeconds);
    if (seen.wanted) {
        std::cerr << "the module answers as " << MacDashedText(newMac) << " at "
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
