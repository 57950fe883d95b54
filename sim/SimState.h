#pragma once
// The simulated modules' state as JSON, so that tests and people can see what a
// write did.

#include "ModbusServer.h"
#include "SimEngine.h"
#include "SimModule.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace velqor::sim {

nlohmann::json ModuleJson(const SimModule& module);

// {"stats": {...}, "modules": [...]}
nlohmann::json StateJson(const std::vector<SimModule>& modules, const SimStats& stats);

// Adds each module's Modbus-TCP server ("modbus" beside its records) and the
// servers' counts ("stats"."modbus").
void AddModbusState(nlohmann::json& state, const std::vector<ModbusModuleStatus>& modules,
                    const ModbusStats& stats);

} // namespace velqor::sim
