#pragma once
// The Modbus-TCP check of many modules, on the engine: one ModbusCheckOp per
// target (ModuleTargets), each module's result once, progress, stop and a run
// of those again that did not answer. A target whose MAC two modules answer
// for is not read: which of them a read reaches is chance, so every row of it
// is "not checked" (SharedMac).

#include "ModbusCheckOp.h"
#include "ModuleRun.h"
#include "ModuleTargets.h"

#include "CheckRunner.h"
#include "ConfigExchange.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velqor::ops {

struct ModbusChecksOptions {
    ModbusQuery query;
    AnswerPolicy policy;
    RunOptions run;
};

// A MAC the search heard from two addresses, as the check's result: nothing
// was read (SharedMac at Step::Search).
[[nodiscard]] ModbusCheckResult SharedMacResult();

// The check counts as failed unless the module's server answered.
[[nodiscard]] bool Answered(const ModbusCheckResult& result);

class ModbusChecks {
public:
    struct Handlers {
        std::function<void(size_t index, const RunProgress&)> started;
        std::function<void(size_t index, const ModbusCheckResult&, const RunProgress&)> ended;
        // No check runs any more. May destroy the checks.
        std::function<void(const RunProgress&)> finished;
    };

    // exchange and runner must outlive the checks.
    ModbusChecks(exchange::ConfigExchange& exchange, modbus::CheckRunner& runner,
                 std::vector<ModuleTarget> targets, Handlers handlers,
                 ModbusChecksOptions options = {});
    ~ModbusChecks();
    ModbusChecks(const ModbusChecks&) = delete;
    ModbusChecks& operator=(const ModbusChecks&) = delete;

    bool start() { return m_run.start(); }
    // Checks again the modules that did not answer.
    bool retryFailed() { return m_run.retryFailed(); }
    // No further check starts; those under way end as they will.
    void stop() { m_run.stop(); }

    [[nodiscard]] bool running() const { return m_run.running(); }
    [[nodiscard]] const RunProgress& progress() const { return m_run.progress(); }
    [[nodiscard]] const std::vector<ModuleTarget>& targets() const { return m_targets; }
    // The last result of each target; empty until it has ended.
    [[nodiscard]] const std::vector<std::optional<ModbusCheckResult>>& results() const {
        return m_results;
    }

private:
    std::shared_ptr<void> launch(size_t index, ModuleRun::Ended ended);

    exchange::ConfigExchange& m_exchange;
    modbus::CheckRunner& m_runner;
    std::vector<ModuleTarget> m_targets;
    Handlers m_handlers;
    ModbusChecksOptions m_options;
    std::vector<std::optional<ModbusCheckResult>> m_results;
    ModuleRun m_run; // last: its flights go first
};

} // namespace velqor::ops
