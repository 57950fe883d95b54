#include "ModuleOps.h"

#include "CliError.h"
#include "OutcomeText.h"
#include "ProgressLine.h"
#include "TerminalText.h"

#include <iostream>

#include <algorithm>
#include <utility>

namespace velqor::cli {

namespace {

// Starts the operation and runs the link until its completion has set result;
// an interrupt ends the command (the operation cancels what it waits for).
template <typename Result, typename Op>
Result Drive(ModuleLink& link, Op& op, std::optional<Result>& result, const bool& done) {
    op.start();
    // done is a reference to the caller's local, so the loop sees the lambda's write; a copy would
    // stay false and the wait would only end by interrupt.
    if (!link.runUntil(done))
        throw CliError(EXIT_INTERRUPTED, "interrupted");
    // Each lambda fills result before it sets done, so result holds a value here.
    return std::move(*result);
}

} // namespace

SearchRun SearchModules(ModuleLink& link, std::chrono::milliseconds replyTimeout, int maxRounds) {
    ops::SearchOptions options;
    options.replyTimeout = replyTimeout;
    options.maxRounds = std::max(maxRounds, 1);
    options.minRounds = std::min(options.minRounds, options.maxRounds);
    SearchRun run;
    bool done = false;
    ops::SearchRounds rounds(link.exchange(), options, nullptr, [&](const ops::SearchResult& r) {
        run.result = r;
        done = true;
    });
    rounds.start();
    if (!link.runUntil(done)) {
        // What was heard until now comes with the stop.
        rounds.stop();
        run.interrupted = true;
    }
    return run;
}

// A failed read is returned, not thrown: callers test outcome before they use values.
ReadRun ReadPart(ModuleLink& link, ops::Part part, const Mac& mac) {
    std::optional<ReadRun> result;
    bool done = false;
    ops::ReadOp op(link.exchange(), part, mac,
                   [&](const ops::Outcome& outcome, const ops::PartValues& values) {
                       result = ReadRun{outcome, values};
                       done = true;
                   });
    return Drive(link, op, result, done);
}

ops::PartValues ReadShown(ModuleLink& link, ops::Part part, const Mac& mac) {
    ReadRun read = ReadPart(link, part, mac);
    if (read.outcome.done())
        return std::move(read.values);
    OutcomeFacts facts;
    facts.part = part;
    facts.mac = mac;
    facts.attempts = link.options().retries + 1;
    const CliError error = OutcomeError(read.outcome, facts);
    if (!ops::ReadValuesShowable(read.outcome))
        throw error;
    std::cerr << "velqorctl: warning: " << TerminalSafe(error.text()) << "\n";
    return std::move(read.values);
}

ops::UpdateResult UpdatePart(ModuleLink& link, ops::Part part, const Mac& mac,
                             ops::UpdateOp::Change change, ops::UpdateOptions options) {
    std::optional<ops::UpdateResult> result;
    bool done = false;
    ops::UpdateOp op(
        link.exchange(), part, mac, std::move(change),
        [&](const ops::UpdateResult& r) {
            result = r;
            done = true;
        },
        options);
    return Drive(link, op, result, done);
}

ConfirmRun FactoryReset(ModuleLink& link, const Mac& mac, std::chrono::milliseconds within) {
    std::optional<ConfirmRun> result;
    bool done = false;
    ops::FactoryResetOp op(
        link.exchange(), mac, within,
        [&](const ops::Outcome& outcome, const std::optional<DeviceEntry>& heard) {
            result = ConfirmRun{outcome, heard};
            done = true;
        });
    return Drive(link, op, result, done);
}

ConfirmRun WriteMac(ModuleLink& link, const Mac& mac, const Mac& newMac,
                    ops::WriteMacOptions options) {
    std::optional<ConfirmRun> result;
    bool done = false;
    ops::WriteMacOp op(link.exchange(), mac, newMac, std::move(options),
                       [&](const ops::Outcome& outcome, const std::optional<DeviceEntry>& heard) {
                           result = ConfirmRun{outcome, heard};
                           done = true;
                       });
    return Drive(link, op, result, done);
}

std::optional<std::vector<ops::ReportReading>>
GatherReport(ModuleLink& link, std::vector<ops::ReportTarget> targets, ops::ReportOptions options) {
    modbus::CheckRunner runner(link.checkWake());
    ProgressLine progress("reading and checking");
    std::optional<std::vector<ops::ReportReading>> result;
    bool done = false;
    ops::ReportGathering gathering(
        link.exchange(), runner, std::move(targets),
        [&](const std::vector<ops::ReportReading>& readings, bool) {
            result = readings;
            done = true;
        },
        options, [&](const ops::RunProgress& counts) { progress.show(counts); });
    gathering.start();
    if (!link.runUntil(done, runner))
        return std::nullopt;
    return result;
}

CliError NoModuleFound(const std::string& consequence) {
    return {EXIT_NO_REPLY, "no module answered the search, so " + consequence +
                               "; 'velqorctl doctor' checks why a search finds nothing"};
}

} // namespace velqor::cli
