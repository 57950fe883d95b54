#pragma once
// velqorctl runs the shared operations (ops/) to completion: each function
// starts one and drives the link until its completion ran. How it ended is
// told by OutcomeText.

#include "CliError.h"
#include "ModuleLink.h"

#include "ConfirmOps.h"
#include "PartOps.h"
#include "ReportGathering.h"
#include "SearchRounds.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace velqor::cli {

struct SearchRun {
    ops::SearchResult result;
    bool interrupted = false; // what was heard until then is in result
};
// Rounds until the network is quiet (ops::SearchRounds), modules answering
// within replyTimeout; at least two rounds (one when maxRounds is one).
SearchRun SearchModules(ModuleLink& link, std::chrono::milliseconds replyTimeout, int maxRounds);

struct ReadRun {
    ops::Outcome outcome;
    ops::PartValues values; // the first answer, also when answers disagree
};
ReadRun ReadPart(ModuleLink& link, ops::Part part, const Mac& mac);
// A read to show (net get, device get): answers that disagree are a warning
// and the first is shown; other failures are CliErrors.
ops::PartValues ReadShown(ModuleLink& link, ops::Part part, const Mac& mac);

ops::UpdateResult UpdatePart(ModuleLink& link, ops::Part part, const Mac& mac,
                             ops::UpdateOp::Change change, ops::UpdateOptions options);

struct ConfirmRun {
    ops::Outcome outcome;
    std::optional<DeviceEntry> heard;
};
ConfirmRun FactoryReset(ModuleLink& link, const Mac& mac, std::chrono::milliseconds within);
ConfirmRun WriteMac(ModuleLink& link, const Mac& mac, const Mac& newMac,
                    ops::WriteMacOptions options);

// Reads and checks the modules for a report: the exchange and the checks'
// results are driven together until every module has ended. Nothing after an
// interrupt.
std::optional<std::vector<ops::ReportReading>>
GatherReport(ModuleLink& link, std::vector<ops::ReportTarget> targets, ops::ReportOptions options);

// The error of a command that had every module a search finds to work on and
// found none: what it did not do, and where to look for why.
CliError NoModuleFound(const std::string& consequence);

} // namespace velqor::cli
