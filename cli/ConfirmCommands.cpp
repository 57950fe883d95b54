/*
 * Runs the two commands after which a module has to be heard again: the factory reset and the MAC
 * change. Both check their arguments and ask on the terminal before they open the link, so a bad
 * value or a declined question ends the command with nothing sent. The exchange then returns a
 * ConfirmRun, and success needs both a finished outcome and a module that was heard. Anything else
 * is thrown as an OutcomeError built from the facts of the run.
 */
#include "CliError.h"
#include "Commands.h"
#include "MacArgument.h"
#include "ModuleOps.h"
#include "OutcomeText.h"
#include "TerminalQuestion.h"

#include "ValueRules.h"

#include <cmath>
#include <iostream>

namespace velqor::cli {

namespace {

// Rounds up, so a short wait does not become none: 0.0004 s is 0.4 ms and gives 1 ms, where the
// cast alone would give 0.
std::chrono::milliseconds Within(double seconds) {
    return std::chrono::milliseconds(static_cast<long>(std::ceil(seconds * 1000)));
}

// A reset passes the same MAC twice, since the address stays.
OutcomeFacts ConfirmFacts(OutcomeFacts::Job job, const Mac& mac, const Mac& newMac,
                          const ConfirmRun& run) {
    OutcomeFacts facts;
    facts.job = job;
    facts.mac = mac;
    facts.newMac = newMac;
    facts.heard = run.heard;
    return facts;
}

} // namespace

int RunReset(const LinkOptions& linkOptions, const std::string& macText,
             const ConfirmOptions& options) {
    const Mac mac = RequireMac(macText);
    AskOnTerminal("restore the factory settings of " + MacDashedText(mac) +
                      " (its network and device parameters are lost)?",
                  options.yes);
    ModuleLink link(linkOptions);
    std::cerr << "restoring factory settings of " << MacDashedText(mac) << "\n";
    const ConfirmRun run = FactoryReset(link, mac, Within(options.confirmSeconds));
    // A finished outcome is not enough: the address printed below is read from run.heard, which
    // may be empty.
    if (!run.outcome.done() || !run.heard)
        throw OutcomeError(run.outcome, ConfirmFacts(OutcomeFacts::Job::Reset, mac, mac, run));
    std::cerr << MacDashedText(mac) << " answers again at " << run.heard->addressText << "\n";
    return EXIT_OK;
}

int RunSetMac(const LinkOptions& linkOptions, const std::string& macText,
              const std::string& newMacText, const ConfirmOptions& options) {
    const Mac mac = RequireMac(macText);
    const Mac newMac = RequireMac(newMacText, "NEW-MAC");
    // The first finding throws, so one problem is reported at a time; no findings let the MAC
    // through.
    for (const ops::Finding& finding : ops::CheckNewMac(newMac))
        throw BadValue("NEW-MAC: " + MacDashedText(newMac) + " " + FindingText(finding));
    // Compared before the question, so nobody is asked to confirm a write that changes nothing.
    if (newMac == mac) {
        std::cerr << "nothing to change: the module already has " << MacDashedText(mac)
                  << "; nothing sent\n";
        return EXIT_OK;
    }
    AskOnTerminal("give " + MacDashedText(mac) + " the new MAC " + MacDashedText(newMac) + "?",
                  options.yes);
    ModuleLink link(linkOptions);
    ops::WriteMacOptions write;
    // The reply timeout applies to the search rounds; the wait for the new MAC has its own limit.
    write.rounds.replyTimeout = linkOptions.replyTimeout;
    write.confirmWithin = Within(options.confirmSeconds);
    write.force = options.force;
    // Said once the search before found no module with the new MAC.
    write.writing = [&] {
        std::cerr << "writing MAC " << MacDashedText(newMac) << " into " << MacDashedText(mac)
                  << "\n";
    };
    std::cerr << "searching for a module that answers as " << MacDashedText(newMac)
              << " before the write\n";
    const ConfirmRun run = WriteMac(link, mac, newMac, write);
    if (!run.outcome.done() || !run.heard)
        throw OutcomeError(run.outcome, ConfirmFacts(OutcomeFacts::Job::SetMac, mac, newMac, run));
    std::cerr << "the module answers as " << MacDashedText(newMac) << " at "
              << run.heard->addressText << "\n";
    return EXIT_OK;
}

} // namespace velqor::cli
