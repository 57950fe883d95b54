/*
 * Runs one ModbusCheckOp for each target, a limited number at a time, and hands over all readings
 * together in the order of the targets. startNext() fills the free places, and each operation that
 * ends comes back through ended(), which stores its result and refills or, after the last,
 * completes. A target's index is the same in m_readings and m_ops. ReportModuleOf() then turns a
 * single reading into its form for the report.
 */
#include "ReportGathering.h"

#include <algorithm>
#include <utility>

namespace velqor::ops {

ReportGathering::ReportGathering(exchange::ConfigExchange& exchange, modbus::CheckRunner& runner,
                                 std::vector<ReportTarget> targets, Done done,
                                 ReportOptions options)
    : m_exchange(exchange), m_runner(runner), m_options(options), m_done(std::move(done)) {
    // With 0 the loop in startNext() would start nothing and the completion would never come.
    m_options.parallel = std::max<size_t>(m_options.parallel, 1);
    for (ReportTarget& target : targets)
        m_readings.push_back({std::move(target), {}});
    m_ops.resize(m_readings.size());
}

ReportGathering::~ReportGathering() = default;

void ReportGathering::start() {
    // With no targets no operation would ever reach ended(), so the completion is called from
    // here, still inside start().
    if (m_readings.empty()) {
        const Done done = m_done;
        done(m_readings);
        return;
    }
    startNext();
}

void ReportGathering::startNext() {
    while (m_running < m_options.parallel && m_next < m_readings.size()) {
        // Targets start in order but may end in another: with five targets and parallel 2, 0 and 1
        // start, and whichever ends first makes room for 2.
        const size_t index = m_next++;
        const ReportTarget& target = m_readings[index].target;
        std::optional<uint32_t> currentIp;
        // Left empty for a target that was not heard, so a DHCP module ends as NoAddress instead
        // of being checked at entry.address.
        if (target.heard)
            currentIp = target.entry.address;
        m_ops[index] = std::make_unique<ModbusCheckOp>(
            m_exchange, m_runner, target.entry.mac, m_options.query, currentIp,
            [this, index](const ModbusCheckResult& result) { ended(index, result); },
            m_options.policy);
        // The slot and the count are set before start(), so ended() finds both in order however
        // soon it is called.
        ++m_running;
        m_ops[index]->start();
    }
}

void ReportGathering::ended(size_t index, const ModbusCheckResult& result) {
    m_readings[index].result = result;
    // A completion may destroy its operation: this one goes once this returns.
    const std::unique_ptr<ModbusCheckOp> finished = std::move(m_ops[index]);
    --m_running;
    ++m_ended;
    // Ended operations are counted, not started ones: once the last has started, others may still
    // be running.
    if (m_ended < m_readings.size()) {
        startNext();
        return;
    }
    // The completion may destroy this object: nothing of it is used after.
    const Done done = m_done;
    const std::vector<ReportReading> readings = std::move(m_readings);
    done(readings);
}

formats::ReportModule ReportModuleOf(const ReportReading& reading, std::string problem,
                                     std::string checkText) {
    formats::ReportModule module;
    module.entry = reading.target.entry;
    module.heard = reading.target.heard;
    const ModbusCheckResult& result = reading.result;
    // When a read failed, the module carries only its entry, the heard flag and the problem;
    // checkText is dropped.
    if (!result.checked()) {
        module.problem = std::move(problem);
        return module;
    }
    module.net = result.net.record;
    module.device = result.device.store;
    module.reported = result.device.reported;
    formats::ReportCheck& check = module.check;
    const modbus::CheckResult& facts = result.check;
    check.ending = CheckEndingKey(facts.ending);
    check.answers = facts.answers();
    // There is no request for a module in client mode or without an address. These fields then
    // keep their defaults, and ending tells why.
    if (result.request) {
        check.host = result.request->host;
        check.port = result.request->port;
        check.unit = result.request->unit;
        check.function = static_cast<uint8_t>(result.request->function);
        check.address = result.request->address;
    }
    // Divided as a double to keep the fraction: a count of 2500 becomes 2.5.
    check.tookMs = static_cast<double>(facts.took.count()) / 1000.0;
    check.values = facts.values;
    if (facts.ending == modbus::CheckEnding::Exception)
        check.exception = facts.exception;
    check.error = facts.error;
    check.gotUnit = facts.gotUnit;
    check.gotFunction = facts.gotFunction;
    check.text = std::move(checkText);
    return module;
}

} // namespace velqor::ops
