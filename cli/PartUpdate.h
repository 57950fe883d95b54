#pragma once
// An update of one part of a module from checked JSON patches (net set, device
// set, apply): the value rules judge the values that would be written, after
// the read and before the write, and stop it there.

#include "CliError.h"
#include "JsonFile.h"
#include "ModuleLink.h"
#include "OutcomeText.h"

#include "PartOps.h"

#include <functional>
#include <optional>
#include <span>
#include <string>

namespace velqor::cli {

struct PartUpdateMode {
    bool dryRun = false;
    // Go on past answers that disagree (taking the first) and past values the
    // rules only ask about.
    bool force = false;
    std::string where; // prefixes value findings: "modules[2].net"
};

struct PartUpdate {
    ops::UpdateResult result;
    std::optional<CliError> stopped; // the value rules stopped it: nothing written
};

// The change and options of such an update, for an UpdateOp run by the caller;
// stopped is set when the value rules stop it (and must outlive the operation).
struct PatchedUpdate {
    ops::UpdateOp::Change change;
    ops::UpdateOptions options;
};
PatchedUpdate UpdateOfPatches(ops::Part part, const Mac& mac, std::span<const Json> patches,
                              PartUpdateMode mode, std::optional<CliError>& stopped);

// writing runs just before the write is sent: after the read and the value
// rules, never for a write that is stopped or changes nothing.
PartUpdate UpdateFromPatches(ModuleLink& link, ops::Part part, const Mac& mac,
                             std::span<const Json> patches, const PartUpdateMode& mode,
                             std::function<void()> writing = {});

// Says "writing network parameters to MAC" on stderr.
std::function<void()> WritingLine(const std::string& what, const Mac& mac);

// The update's failure: the rules' stop, or the outcome when not Done.
std::optional<CliError> UpdateFailure(const ModuleLink& link, ops::Part part, const Mac& mac,
                                      const PartUpdate& update, bool dryRun);

} // namespace velqor::cli
