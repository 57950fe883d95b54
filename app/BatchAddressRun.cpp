/*
 * Works through the plan as a chain of requests: startModule() opens a module, step() sends one
 * request, and onRequestEnded() takes its outcome and picks the next step or ends the module.
 * m_index, m_step and m_waiting hold the place in the chain, so the owner must hand the exchange's
 * outcomes to onRequestEnded() or the run stalls. Done or failed, a module ends in endModule(),
 * which goes on to the next.
 */
#include "BatchAddressRun.h"

#include "DeviceParams.h"
#include "ParamBlock.h"

#include <algorithm>
#include <utility>

using velqor::exchange::RequestOutcome;

namespace {

// Every parameter of the catalogue came with the read: a write carries all of
// them, so none may be a value from elsewhere.
bool CarriesEveryParam(const velqor::DeviceParamReply& reply) {
    const std::vector<int32_t> carried = velqor::ElementIds(reply.elements);
    return std::all_of(velqor::DEVICE_PARAMS.begin(), velqor::DEVICE_PARAMS.end(),
                       [&](const velqor::DeviceParamInfo& param) {
                           return std::find(carried.begin(), carried.end(), param.id) !=
                                  carried.end();
                       });
}

// Compares only the three fields the run sets; other differences in the read-back do not fail the
// module.
bool SameAddresses(const velqor::NetParamRecord& a, const velqor::NetParamRecord& b) {
    return a.staticIp() == b.staticIp() && a.subnetMask() == b.subnetMask() &&
           a.gateway() == b.gateway();
}

} // namespace

BatchAddressRun::BatchAddressRun(velqor::exchange::ConfigExchange& exchange,
                                 std::vector<PlannedModule> plan, BatchRunListener& listener)
    : m_exchange(exchange), m_plan(std::move(plan)), m_listener(listener) {}

void BatchAddressRun::start() {
    if (m_running)
        return;
    m_running = true;
    m_stopRequested = false;
    m_index = 0;
    startModule();
}

// Only leaves a mark, which startModule() reads between modules.
void BatchAddressRun::stop() {
    if (m_running)
        m_stopRequested = true;
}

void BatchAddressRun::startModule() {
    if (m_index >= m_plan.size() || m_stopRequested) {
        m_running = false;
        // Stopped means modules are left. With 4 planned, a stop during the second gives index 2
        // and true; a stop during the last gives 4 and false.
        m_listener.runEnded(m_index < m_plan.size());
        return;
    }
    m_result = BatchModuleResult{m_plan[m_index].mac};
    m_listener.moduleStarted(m_index);
    step(BatchStep::ReadNet);
}

void BatchAddressRun::step(BatchStep next) {
    m_step = next;
    const velqor::Mac& mac = m_plan[m_index].mac;
    switch (next) {
    case BatchStep::ReadNet:
    case BatchStep::ConfirmNet:
        m_waiting = m_exchange.readNetRecord(mac);
        break;
    case BatchStep::WriteNet:
        m_waiting = m_exchange.writeNetRecord(mac, m_written);
        break;
    case BatchStep::ReadParams:
    case BatchStep::ConfirmParams:
        m_waiting = m_exchange.readDeviceParams(mac);
        break;
    case BatchStep::WriteParams:
        m_waiting = m_exchange.writeDeviceParams(mac, m_params);
        break;
    }
}

void BatchAddressRun::onRequestEnded(const RequestOutcome& outcome) {
    // Outcomes of other requests are passed over, as is a second one for the same request once
    // m_waiting is reset.
    if (!m_running || !owns(outcome.id))
        return;
    m_waiting.reset();
    if (!outcome.reply)
        return fail(BatchFailure::NoReply);
    if (!outcome.disagreeing.empty())
        return fail(BatchFailure::Disagreeing);
    const PlannedModule& planned = m_plan[m_index];
    switch (m_step) {
    case BatchStep::ReadNet: {
        // The whole record is taken over first, so fields the plan does not set are written back
        // as read.
        m_written = std::get<velqor::ReadNetReply>(*outcome.reply).record;
        m_written.setStaticIp(planned.ip);
        m_written.setSubnetMask(planned.mask);
        m_written.setGateway(planned.gateway);
        return step(BatchStep::WriteNet);
    }
    case BatchStep::WriteNet:
        if (std::get<velqor::WriteNetResult>(*outcome.reply).status != 1)
            return fail(BatchFailure::Refused);
        return step(BatchStep::ConfirmNet);
    case BatchStep::ConfirmNet: {
        const velqor::NetParamRecord& read = std::get<velqor::ReadNetReply>(*outcome.reply).record;
        if (!SameAddresses(read, m_written))
            return fail(BatchFailure::NotConfirmed);
        m_result.usesDhcp = !read.isStaticIp();
        return afterNet();
    }
    case BatchStep::ReadParams: {
        const auto& reply = std::get<velqor::DeviceParamReply>(*outcome.reply);
        if (!CarriesEveryParam(reply))
            return fail(BatchFailure::PartialParams);
        // A fresh store keeps the previous module's values out of this write.
        m_params = velqor::DeviceParamStore{};
        velqor::ApplyParamElements(reply.elements, m_params);
        // Holds a value here: afterNet() enters the parameter steps only then.
        m_params.modbusAddress = *planned.modbusAddress;
        return step(BatchStep::WriteParams);
    }
    case BatchStep::WriteParams:
        // The reply's content is not looked at; the read-back decides.
        return step(BatchStep::ConfirmParams);
    case BatchStep::ConfirmParams: {
        velqor::DeviceParamStore read;
        velqor::ApplyParamElements(std::get<velqor::DeviceParamReply>(*outcome.reply).elements,
                                   read);
        if (read.modbusAddress != *planned.modbusAddress)
            return fail(BatchFailure::NotConfirmed);
        m_result.done = true;
        return endModule();
    }
    }
}

void BatchAddressRun::afterNet() {
    if (m_plan[m_index].modbusAddress)
        return step(BatchStep::ReadParams);
    m_result.done = true;
    endModule();
}

// m_step still names the step that failed. Addresses already written stay in the module when a
// later step fails.
void BatchAddressRun::fail(BatchFailure failure) {
    m_result.done = false;
    m_result.step = m_step;
    m_result.failure = failure;
    endModule();
}

void BatchAddressRun::endModule() {
    // Reported before m_index moves, so the listener gets this module's index.
    m_listener.moduleEnded(m_index, m_result);
    ++m_index;
    startModule();
}
