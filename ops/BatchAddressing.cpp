/*
 * Takes each module of a plan through its address writes and optional check, one Flight per
 * module, run by m_run. A flight chains its steps through completion callbacks, and a failed write
 * skips the remaining steps and goes straight to finish(). From there the result passes to the
 * callback made in launch(), which stores it in m_results and only then tells the engine, so the
 * ended handler finds it in place. The shared pointer launch() returns is what keeps a flight
 * alive while its operations run.
 */
#include "BatchAddressing.h"

#include <utility>

namespace velqor::ops {

// Only MAC and IP are handed on, so masks, gateways and Modbus addresses play no part in this
// check.
Findings CheckBatchPlan(const std::vector<BatchTarget>& plan) {
    std::vector<PlannedAddress> addresses;
    addresses.reserve(plan.size());
    for (const BatchTarget& target : plan)
        addresses.push_back({target.mac, target.ip});
    return CheckPlanAddresses(addresses);
}

bool BatchModuleResult::failed() const {
    // An empty check does not count against the module. One that was made must have both run and
    // been answered, so a module with confirmed addresses but a silent check still fails and is
    // taken up by retryFailed().
    return !done() || (check && !(check->checked() && check->check.answers()));
}

// One module on its way: network record, device parameters, check, each step
// started from the one before's completion.
struct BatchAddressing::Flight {
    // These references point into the BatchAddressing that launched the flight, so its plan and
    // options must stay in place and unchanged while flights exist.
    exchange::ConfigExchange& exchange;
    const BatchTarget& target;
    const BatchOptions& options;
    std::function<void(BatchModuleResult)> end;
    std::unique_ptr<UpdateOp> update;
    std::unique_ptr<ModbusCheckOp> check;
    BatchModuleResult result;

    // The engine lets the flight go from inside this: a copy is called.
    void finish() {
        const auto told = end;
        // The result moves into the call's own parameter before the flight can go. No member may
        // be touched after this line.
        told(std::move(result));
    }

    void start() {
        const BatchTarget planned = target;
        update = std::make_unique<UpdateOp>(
            exchange, Part::Net, target.mac,
            [planned](PartValues& values) {
                values.record.setStaticIp(planned.ip);
                values.record.setSubnetMask(planned.mask);
                values.record.setGateway(planned.gateway);
            },
            [this](const UpdateResult& net) { netEnded(net); },
            UpdateOptions{false, options.policy, {}});
        update->start();
    }

    void netEnded(const UpdateResult& net) {
        // Each step overwrites outcome and part, so they describe the last write attempted. A
        // module that fails here gets neither a Modbus address nor a check.
        result.outcome = net.outcome;
        result.part = Part::Net;
        if (!net.outcome.done())
            return finish();
        // Nothing written: the module held the planned addresses already.
        result.net = net.written ? net.after.record : net.before.record;
        if (!target.modbusAddress)
            return checkOrEnd();
        const uint8_t modbusAddress = *target.modbusAddress;
        // Replaces the update whose completion this is: it touches nothing after.
        update = std::make_unique<UpdateOp>(
            exchange, Part::Device, target.mac,
            [modbusAddress](PartValues& values) { values.store.modbusAddress = modbusAddress; },
            [this](const UpdateResult& device) { deviceEnded(device); },
            UpdateOptions{false, options.policy, {}});
        update->start();
    }

    void deviceEnded(const UpdateResult& device) {
        // result.net stays filled from the step before, so a module that fails here still shows
        // its confirmed network record.
        result.outcome = device.outcome;
        result.part = Part::Device;
        if (!device.outcome.done())
            return finish();
        checkOrEnd();
    }

    void checkOrEnd() {
        if (!options.checks)
            return finish();
        // Where the module says it listens now: its records are read again.
        check = std::make_unique<ModbusCheckOp>(
            exchange, *options.checks, target.mac, options.query, target.heardAt,
            [this](const ModbusCheckResult& checked) {
                // The check leaves outcome and part alone; a bad one shows only through failed().
                result.check = checked;
                finish();
            },
            options.policy);
        check->start();
    }
};

// The sizes are read from m_plan after plan has been moved into it, which relies on m_plan being
// declared before m_results and m_run. Each handler may be left empty and is tested before its
// call.
BatchAddressing::BatchAddressing(exchange::ConfigExchange& exchange, std::vector<BatchTarget> plan,
                                 Handlers handlers, BatchOptions options)
    : m_exchange(exchange), m_plan(std::move(plan)), m_handlers(std::move(handlers)),
      m_options(std::move(options)), m_results(m_plan.size()),
      m_run(
          m_plan.size(),
          [this](size_t index, ModuleRun::Ended ended) { return launch(index, std::move(ended)); },
          ModuleRun::Handlers{[this](size_t index, const RunProgress& progress) {
                                  if (m_handlers.started)
                                      m_handlers.started(index);
                                  if (m_handlers.progress)
                                      m_handlers.progress(progress);
                              },
                              [this](size_t index, const RunProgress& progress) {
                                  if (m_handlers.ended)
                                      m_handlers.ended(index, *m_results[index]);
                                  if (m_handlers.progress)
                                      m_handlers.progress(progress);
                              },
                              [this](const RunProgress& progress) {
                                  // A stop() that comes after the last start leaves nothing out:
                                  // 10 started of 10 reports false, 7 of 10 reports true. Nothing
                                  // follows the call, as the handler may destroy the operation.
                                  if (m_handlers.finished)
                                      m_handlers.finished(progress.stopped &&
                                                          progress.started < progress.total);
                              }},
          RunOptions{m_options.parallel}) {}

// The engine's flights cancel what they wait for as they go.
BatchAddressing::~BatchAddressing() = default;

bool BatchAddressing::start() {
    if (AnyRefusal(CheckBatchPlan(m_plan)))
        return false;
    return m_run.start();
}

bool BatchAddressing::retryFailed() {
    // The plan is not checked again: modules can have failed only in a run that start() let
    // through, and the plan does not change after construction.
    return m_run.retryFailed();
}

void BatchAddressing::stop() {
    m_run.stop();
}

std::shared_ptr<void> BatchAddressing::launch(size_t index, ModuleRun::Ended ended) {
    auto flight = std::make_shared<Flight>(
        Flight{m_exchange,
               m_plan[index],
               m_options,
               [this, index, ended = std::move(ended)](BatchModuleResult result) {
                   // Read before the result is moved away on the next line.
                   const bool failed = result.failed();
                   m_results[index] = std::move(result);
                   ended(failed);
               },
               nullptr,
               nullptr,
               {}});
    // Started only once it sits in its shared place: the steps capture the flight's address, which
    // must not be that of the temporary it was built from.
    flight->start();
    return flight;
}

} // namespace velqor::ops
