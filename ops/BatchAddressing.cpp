/*
 * Runs a plan's modules through one or two UpdateOps each, with a limit on how many are in flight.
 * run() sets the queue and launch() fills the free places; an update's completion goes through
 * netEnded, and deviceEnded when there is a Modbus address, to end(), which stores the result and
 * calls launch() again. That same launch() notices when nothing is left and reports the end of the
 * run. Queue, position and flights are shared by all these steps without a lock, so calls and
 * completions must not overlap on different threads.
 */
#include "BatchAddressing.h"

#include <algorithm>
#include <utility>

namespace velqor::ops {

Findings CheckBatchPlan(const std::vector<BatchTarget>& plan) {
    std::vector<PlannedAddress> addresses;
    addresses.reserve(plan.size());
    for (const BatchTarget& target : plan)
        addresses.push_back({target.mac, target.ip});
    return CheckPlanAddresses(addresses);
}

// One module on its way: the update it waits for.
struct BatchAddressing::Flight {
    size_t index = 0;
    std::unique_ptr<UpdateOp> update;
    // Set once the network part is confirmed, and kept here while the device part runs.
    std::optional<NetParamRecord> net;
};

BatchAddressing::BatchAddressing(exchange::ConfigExchange& exchange, std::vector<BatchTarget> plan,
                                 Handlers handlers, BatchOptions options)
    : m_exchange(exchange), m_plan(std::move(plan)), m_handlers(std::move(handlers)),
      m_options(options), m_results(m_plan.size()) {
    // With 0 allowed, launch() would never start a module and the run would never end.
    m_options.parallel = std::max<size_t>(m_options.parallel, 1);
}

// The flights' updates cancel what they wait for as they go.
BatchAddressing::~BatchAddressing() = default;

bool BatchAddressing::start() {
    if (AnyRefusal(CheckBatchPlan(m_plan)))
        return false;
    std::vector<size_t> all(m_plan.size());
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = i;
    return run(std::move(all));
}

bool BatchAddressing::retryFailed() {
    std::vector<size_t> failed;
    // An empty result means the module has not run yet, so it is not a failure to retry.
    for (size_t i = 0; i < m_results.size(); ++i)
        if (m_results[i] && !m_results[i]->done())
            failed.push_back(i);
    return run(std::move(failed));
}

void BatchAddressing::stop() {
    m_stopped = running();
}

bool BatchAddressing::run(std::vector<size_t> queue) {
    if (running() || queue.empty())
        return false;
    m_queue = std::move(queue);
    m_next = 0;
    m_stopped = false;
    launch();
    return true;
}

void BatchAddressing::launch() {
    // With 10 modules and 8 places, 8 start at once and the other two each wait until end() frees
    // a place.
    while (!m_stopped && m_next < m_queue.size() && m_flying.size() < m_options.parallel) {
        const size_t index = m_queue[m_next++];
        const BatchTarget& target = m_plan[index];
        auto flight = std::make_unique<Flight>();
        flight->index = index;
        flight->update = std::make_unique<UpdateOp>(
            m_exchange, Part::Net, target.mac,
            [target](PartValues& values) {
                values.record.setStaticIp(target.ip);
                values.record.setSubnetMask(target.mask);
                values.record.setGateway(target.gateway);
            },
            [this, index](const UpdateResult& update) { netEnded(index, update); },
            UpdateOptions{false, m_options.policy});
        UpdateOp& update = *flight->update;
        // The flight is listed before its update starts, because the completion looks it up by
        // index. The reference taken above stays valid, as moving the pointer does not move the
        // UpdateOp.
        m_flying.push_back(std::move(flight));
        if (m_handlers.started)
            m_handlers.started(index);
        update.start();
    }
    // After stop() the run still lasts until the last flight has landed.
    if (m_flying.empty() && (m_stopped || m_next >= m_queue.size())) {
        // Tells whether modules were left out, not whether stop() was called: stopping after 3 of
        // 5 have started gives true, stopping once all 5 have started gives false.
        const bool stopped = m_next < m_queue.size();
        // Reset before the handler is called, so that running() is false there and the handler can
        // call retryFailed() at once.
        m_queue.clear();
        m_next = 0;
        m_stopped = false;
        if (m_handlers.finished) {
            // A copy, since the handler may destroy this operation and m_handlers with it.
            const auto finished = m_handlers.finished;
            finished(stopped);
        }
    }
}

namespace {

// Also carries successes: deviceEnded passes its outcome through here whichever way it went.
BatchModuleResult Failed(const Outcome& outcome, Part part) {
    BatchModuleResult result;
    result.outcome = outcome;
    result.part = part;
    return result;
}

} // namespace

std::vector<std::unique_ptr<BatchAddressing::Flight>>::iterator
BatchAddressing::flightOf(size_t index) {
    // Gives end() when no flight has this index. The callers dereference it unchecked, so they may
    // ask only for a module still in flight.
    return std::find_if(m_flying.begin(), m_flying.end(),
                        [index](const auto& flight) { return flight->index == index; });
}

void BatchAddressing::netEnded(size_t index, const UpdateResult& update) {
    if (const Outcome outcome = update.outcome; !outcome.done())
        return end(index, Failed(outcome, Part::Net));
    const auto flight = flightOf(index);
    // Nothing written: the module held the planned addresses already.
    (*flight)->net = update.written ? update.after.record : update.before.record;
    const BatchTarget& target = m_plan[index];
    if (!target.modbusAddress) {
        BatchModuleResult result;
        result.net = (*flight)->net;
        return end(index, std::move(result));
    }
    const uint8_t modbusAddress = *target.modbusAddress;
    // Replaces the update whose completion this is: it touches nothing after.
    (*flight)->update = std::make_unique<UpdateOp>(
        m_exchange, Part::Device, target.mac,
        [modbusAddress](PartValues& values) { values.store.modbusAddress = modbusAddress; },
        [this, index](const UpdateResult& device) { deviceEnded(index, device); },
        UpdateOptions{false, m_options.policy});
    (*flight)->update->start();
}

void BatchAddressing::deviceEnded(size_t index, const UpdateResult& update) {
    const auto flight = flightOf(index);
    BatchModuleResult result = Failed(update.outcome, Part::Device);
    // The network record is reported even when the device part failed, so the caller still learns
    // the address the module now has.
    result.net = (*flight)->net;
    end(index, std::move(result));
}

void BatchAddressing::end(size_t index, BatchModuleResult result) {
    // The flight's update is the one calling: it goes once its completion returns.
    const auto flight = flightOf(index);
    std::unique_ptr<Flight> ending = std::move(*flight);
    m_flying.erase(flight);
    // Stored before the handler is called, so results() already shows this module there.
    m_results[index] = result;
    if (m_handlers.ended)
        m_handlers.ended(index, result);
    // May end the run, and the owner may then destroy this operation.
    launch();
}

} // namespace velqor::ops
