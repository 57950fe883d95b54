#pragma once
// The simulated modules' state as JSON, so that tests and people can see what a
// write did.

#include "SimEngine.h"
#include "SimModule.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace velqor::sim {

nlohmann::json ModuleJson(const SimModule& module);

// {"stats": {...}, "modules": [...]}
nlohmann::json StateJson(const std::vector<SimModule>& modules, const SimStats& stats);

} // namespace velqor::sim
