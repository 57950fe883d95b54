#pragma once
// Writes a batch plan one module at a time through the exchange: its network
// record is read, only IP, mask and gateway are changed, the record is written
// and read back to confirm; then the same for its Modbus address through the
// device parameters. Each step starts when the exchange says the last one
// ended, so nothing waits and the window stays live. A module that fails is
// reported and the next one starts. No Qt.

#include "BatchAddressPlan.h"

#include "ConfigExchange.h"

#include <cstddef>
#include <optional>
#include <vector>

enum class BatchStep { ReadNet, WriteNet, ConfirmNet, ReadParams, WriteParams, ConfirmParams };

enum class BatchFailure {
    NoReply,       // no answer after every attempt
    Disagreeing,   // answers from the MAC disagree: two modules may share it
    Refused,       // the module answered the network write with a status other than 1
    NotConfirmed,  // the read-back does not hold what was written
    PartialParams, // the module did not report every device parameter
};

struct BatchModuleResult {
    velqor::Mac mac{};
    bool done = false;
    // Where and why it failed, when it did.
    BatchStep step = BatchStep::ReadNet;
    BatchFailure failure = BatchFailure::NoReply;
    // The module takes a DHCP address: its new static IP is kept for later.
    bool usesDhcp = false;
};

class BatchRunListener {
public:
    virtual ~BatchRunListener() = default;
    virtual void moduleStarted(size_t index) = 0;
    virtual void moduleEnded(size_t index, const BatchModuleResult& result) = 0;
    // Every module ended, or the run was stopped after the current one.
    virtual void runEnded(bool stopped) = 0;
};

class BatchAddressRun {
public:
    // exchange and listener must outlive the run.
    BatchAddressRun(velqor::exchange::ConfigExchange& exchange, std::vector<PlannedModule> plan,
                    BatchRunListener& listener);

    void start();
    // Stops once the current module has ended; nothing more is sent after it.
    void stop();
    [[nodiscard]] bool running() const { return m_running; }
    [[nodiscard]] bool stopping() const { return m_stopRequested; }

    // Whether the exchange's request is one of the run's.
    [[nodiscard]] bool owns(velqor::exchange::RequestId id) const { return m_waiting == id; }
    void onRequestEnded(const velqor::exchange::RequestOutcome& outcome);

    const std::vector<PlannedModule>& plan() const { return m_plan; }

private:
    void startModule();
    void step(BatchStep next);
    void fail(BatchFailure failure);
    void endModule();
    // The step after a confirmed network record.
    void afterNet();

    velqor::exchange::ConfigExchange& m_exchange;
    std::vector<PlannedModule> m_plan;
    BatchRunListener& m_listener;
    size_t m_index = 0;
    BatchStep m_step = BatchStep::ReadNet;
    std::optional<velqor::exchange::RequestId> m_waiting;
    velqor::NetParamRecord m_written;
    velqor::DeviceParamStore m_params;
    BatchModuleResult m_result;
    bool m_running = false;
    bool m_stopRequested = false;
};
