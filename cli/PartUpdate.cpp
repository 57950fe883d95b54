/*
 * Updates one part of a module from JSON patches by handing the operation a change callback. The
 * callback patches a copy of the values just read, has the value rules judge it, and replaces the
 * values only if nothing stops it. A stop travels beside the operation's own result, through the
 * stopped reference, and UpdateFailure() joins the two into one error.
 */
#include "PartUpdate.h"

#include "ModuleOps.h"

#include "RecordJson.h"
#include "TerminalText.h"
#include "ValueRules.h"

#include <iostream>
#include <utility>

namespace velqor::cli {

PatchedUpdate UpdateOfPatches(ops::Part part, const Mac& mac, std::span<const Json> patches,
                              PartUpdateMode mode, std::optional<CliError>& stopped) {
    PatchedUpdate update;
    // patches is captured as a view and stopped by reference, so the JSON array and the optional
    // must both live until the operation has ended.
    update.change = [part, mac, patches, mode, &stopped](ops::PartValues& values) {
        ops::PartValues wanted = values;
        ops::Findings findings;
        // The patches were checked before anything was sent: applying them cannot fail.
        if (part == ops::Part::Net) {
            for (const Json& patch : patches)
                formats::ApplyNetJson(patch, wanted.record);
            findings = ops::CheckNetRecord(wanted.record, mac);
        } else {
            for (const Json& patch : patches)
                formats::ApplyDeviceJson(patch, wanted.store);
            // The device rules also get the values as read, which are still untouched here.
            findings = ops::CheckDeviceParams(wanted.store, values.store);
        }
        // Assigned on each call, so a pass that nothing stops also clears an earlier stop.
        stopped = StoppingFindings(findings, mode.force, mode.where);
        // Stopped: the values stay as read, so nothing is written.
        if (!stopped)
            values = std::move(wanted);
    };
    update.options.dryRun = mode.dryRun;
    update.options.policy.takeFirst = mode.force;
    update.options.policy.tookFirst = [part, mac](const ops::Outcome& passedOver) {
        OutcomeFacts facts;
        facts.job = OutcomeFacts::Job::Update;
        facts.part = part;
        facts.mac = mac;
        std::cerr << "velqorctl: warning: " << TerminalSafe(TookFirstText(passedOver, facts))
                  << "\n";
    };
    return update;
}

PartUpdate UpdateFromPatches(ModuleLink& link, ops::Part part, const Mac& mac,
                             std::span<const Json> patches, const PartUpdateMode& mode,
                             std::function<void()> writing) {
    PartUpdate update;
    PatchedUpdate patched = UpdateOfPatches(part, mac, patches, mode, update.stopped);
    patched.options.writing = std::move(writing);
    // The change sets update.stopped during this call, through the reference taken above, so
    // update must stay in place until it returns.
    update.result = UpdatePart(link, part, mac, std::move(patched.change), patched.options);
    return update;
}

std::function<void()> WritingLine(const std::string& what, const Mac& mac) {
    return [what, mac] { std::cerr << "writing " << what << " to " << MacDashedText(mac) << "\n"; };
}

namespace {

OutcomeFacts UpdateFacts(const ModuleLink& link, ops::Part part, const Mac& mac,
                         const PartUpdate& update, bool dryRun) {
    OutcomeFacts facts;
    facts.job = OutcomeFacts::Job::Update;
    facts.part = part;
    facts.mac = mac;
    // The first send counts too: 2 retries make 3 attempts.
    facts.attempts = link.options().retries + 1;
    facts.dryRun = dryRun;
    facts.acknowledgementLost = update.result.acknowledgementLost;
    return facts;
}

} // namespace

std::optional<CliError> UpdateFailure(const ModuleLink& link, ops::Part part, const Mac& mac,
                                      const PartUpdate& update, bool dryRun) {
    // A stop leaves the values unchanged, so the operation can still end Done: stopped has to be
    // looked at as well, or refused values would pass as a success.
    if (!update.result.outcome.done())
        return OutcomeError(update.result.outcome, UpdateFacts(link, part, mac, update, dryRun));
    if (update.stopped)
        return update.stopped;
    return std::nullopt;
}

} // namespace velqor::cli
