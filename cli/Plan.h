#pragma once
// An apply plan: the modules to configure, each with the network and device
// changes to make. See docs/cli.md.

#include "JsonFile.h"

#include "Mac.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace velqor::cli {

struct PlannedModule {
    Mac mac{};
    std::optional<Json> net;    // checked against the net --from rules
    std::optional<Json> device; // checked against the device --from rules
};

// Checks the whole plan, nothing sent: every key known, every value good, no MAC
// twice. A fault is a CliError (exit 2) naming the input and its place
// ("'plan.json': modules[3].net.gatway: unknown key ..."). The plan is taken
// apart, not copied: each module's changes are moved out of it.
std::vector<PlannedModule> ParsePlan(Json plan, const std::string& name);

} // namespace velqor::cli
