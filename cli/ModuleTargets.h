#pragma once
// The modules a command over many works on: every one a search heard (--all,
// by address, as search and modbus-check list them), else the MACs given, each
// with what its search reply said when it answered one.

#include "ReportGathering.h"
#include "SearchRounds.h"

#include "Mac.h"

#include <vector>

namespace velqor::cli {

[[nodiscard]] std::vector<ops::ReportTarget> ModuleTargets(const std::vector<Mac>& macs, bool all,
                                                           const ops::SearchResult& found);

} // namespace velqor::cli
