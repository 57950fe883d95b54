#pragma once
// Batch addressing: each module of a plan gets its own static IP, mask and
// gateway (an UpdateOp on its network record, confirmed by reading back), then,
// when the plan gives one, its Modbus address (an UpdateOp on its device
// parameters), then, when asked, its Modbus-TCP check. Modules run on the
// engine (ModuleRun): side by side, a bounded number at a time; a module that
// fails does not hold up the others, and its failure is its own outcome.

#include "ModbusCheckOp.h"
#include "ModuleRun.h"
#include "Outcome.h"
#include "PartOps.h"
#include "ValueRules.h"

#include "CheckRunner.h"
#include "ConfigExchange.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velqor::ops {

struct BatchTarget {
    Mac mac{};
    uint32_t ip = 0;
    uint32_t mask = 0;
    uint32_t gateway = 0;
    std::optional<uint8_t> modbusAddress; // the device part is left alone when empty
    // Where the module was heard: on DHCP it still answers there (the check).
    std::optional<uint32_t> heardAt;
};

struct BatchModuleResult {
    Outcome outcome;
    Part part = Part::Net; // the part it was on when it ended
    // The network record the module holds now, once that part is confirmed
    // (read back after the write, or already holding the planned addresses).
    std::optional<NetParamRecord> net;
    // The Modbus-TCP check after the addresses were written, when asked for.
    std::optional<ModbusCheckResult> check;

    [[nodiscard]] bool done() const { return outcome.done(); }
    // Addressed, and checked when asked: the engine runs the others again.
    [[nodiscard]] bool failed() const;
    // On DHCP the module keeps answering from the address it was given.
    [[nodiscard]] bool usesDhcp() const { return net && !net->isStaticIp(); }
};

struct BatchOptions {
    size_t parallel = DEFAULT_PARALLEL; // modules in flight at once, at least 1
    AnswerPolicy policy;
    // Each module whose addresses are written is then checked on this runner
    // (which must outlive the operation); none when empty.
    modbus::CheckRunner* checks = nullptr;
    ModbusQuery query;
};

// The plan's static IPs: two modules one IP is refused.
[[nodiscard]] Findings CheckBatchPlan(const std::vector<BatchTarget>& plan);

class BatchAddressing {
public:
    struct Handlers {
        std::function<void(size_t index)> started;
        std::function<void(size_t index, const BatchModuleResult&)> ended;
        // No module runs any more; stopped: stop() left some out. May destroy
        // the operation.
        std::function<void(bool stopped)> finished;
        // The counts, after each module's start and end.
        std::function<void(const RunProgress&)> progress;
    };

    // exchange must outlive the operation.
    BatchAddressing(exchange::ConfigExchange& exchange, std::vector<BatchTarget> plan,
                    Handlers handlers, BatchOptions options = {});
    ~BatchAddressing();
    BatchAddressing(const BatchAddressing&) = delete;
    BatchAddressing& operator=(const BatchAddressing&) = delete;

    // Runs every module of the plan. False, with nothing sent, while a run goes
    // on or when CheckBatchPlan refuses the plan.
    bool start();
    // Runs again only the modules whose last run failed; false when none did.
    bool retryFailed();
    // No further module starts; those in flight end as they will.
    void stop();

    [[nodiscard]] bool running() const { return m_run.running(); }
    [[nodiscard]] const RunProgress& progress() const { return m_run.progress(); }
    [[nodiscard]] const std::vector<BatchTarget>& plan() const { return m_plan; }
    // The last result of each module of the plan; empty until it has run.
    [[nodiscard]] const std::vector<std::optional<BatchModuleResult>>& results() const {
        return m_results;
    }

private:
    struct Flight;
    std::shared_ptr<void> launch(size_t index, ModuleRun::Ended ended);

    exchange::ConfigExchange& m_exchange;
    std::vector<BatchTarget> m_plan;
    Handlers m_handlers;
    BatchOptions m_options;
    std::vector<std::optional<BatchModuleResult>> m_results;
    ModuleRun m_run; // last: its flights go first
};

} // namespace velqor::ops
