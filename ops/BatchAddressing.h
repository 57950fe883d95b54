#pragma once
// Batch addressing: each module of a plan gets its own static IP, mask and
// gateway (an UpdateOp on its network record, confirmed by reading back), then,
// when the plan gives one, its Modbus address (an UpdateOp on its device
// parameters). Modules run side by side, a bounded number at a time; a module
// that fails does not hold up the others, and its failure is its own outcome.

#include "Outcome.h"
#include "PartOps.h"
#include "ValueRules.h"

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
};

struct BatchModuleResult {
    Outcome outcome;
    Part part = Part::Net; // the part it was on when it ended
    // The network record the module holds now, once that part is confirmed
    // (read back after the write, or already holding the planned addresses).
    std::optional<NetParamRecord> net;

    [[nodiscard]] bool done() const { return outcome.done(); }
    // On DHCP the module keeps answering from the address it was given.
    [[nodiscard]] bool usesDhcp() const { return net && !net->isStaticIp(); }
};

struct BatchOptions {
    size_t parallel = 8; // modules in flight at once, at least 1
    AnswerPolicy policy;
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

    [[nodiscard]] bool running() const { return !m_flying.empty() || m_next < m_queue.size(); }
    [[nodiscard]] const std::vector<BatchTarget>& plan() const { return m_plan; }
    // The last result of each module of the plan; empty until it has run.
    [[nodiscard]] const std::vector<std::optional<BatchModuleResult>>& results() const {
        return m_results;
    }

private:
    struct Flight;
    bool run(std::vector<size_t> queue);
    void launch();
    std::vector<std::unique_ptr<Flight>>::iterator flightOf(size_t index);
    void netEnded(size_t index, const UpdateResult& update);
    void deviceEnded(size_t index, const UpdateResult& update);
    void end(size_t index, BatchModuleResult result);

    exchange::ConfigExchange& m_exchange;
    std::vector<BatchTarget> m_plan;
    Handlers m_handlers;
    BatchOptions m_options;
    std::vector<std::optional<BatchModuleResult>> m_results;
    std::vector<size_t> m_queue; // the modules of this run, in plan order
    size_t m_next = 0;           // the next of the queue to start
    bool m_stopped = false;
    std::vector<std::unique_ptr<Flight>> m_flying;
};

} // namespace velqor::ops
