/*
 * Runs the Modbus checks over a list of targets and, when the run ends, pairs each target with its
 * result by index. Progress is passed straight on from the checks' handlers. ReportModuleOf is a
 * separate step, called with a finished reading and the wording to go with it.
 */
#include "ReportGathering.h"

#include "CheckFacts.h"

#include <utility>

namespace velqor::ops {

// The handlers capture this and use m_done and m_progress, which are declared before m_checks and
// so outlive it.
ReportGathering::ReportGathering(exchange::ConfigExchange& exchange, modbus::CheckRunner& runner,
                                 std::vector<ReportTarget> targets, Done done,
                                 ReportOptions options, Progress progress)
    : m_done(std::move(done)), m_progress(std::move(progress)),
      m_checks(exchange, runner, std::move(targets),
               ModbusChecks::Handlers{
                   nullptr,
                   [this](size_t, const ModbusCheckResult&, const RunProgress& counts) {
                       if (m_progress)
                           m_progress(counts);
                   },
                   [this](const RunProgress& counts) { finished(counts); }},
               ModbusChecksOptions{options.query, options.policy, options.run}) {}

ReportGathering::~ReportGathering() = default;

void ReportGathering::start() {
    m_checks.start();
}

void ReportGathering::stop() {
    m_checks.stop();
}

void ReportGathering::finished(const RunProgress& progress) {
    std::vector<ReportReading> readings;
    readings.reserve(m_checks.targets().size());
    // A target without a result gets a default one, which keeps the readings in step with the
    // targets.
    for (size_t i = 0; i < m_checks.targets().size(); ++i)
        readings.push_back(
            {m_checks.targets()[i], m_checks.results()[i].value_or(ModbusCheckResult{})});
    // The completion may destroy this object: nothing of it is used after.
    const Done done = m_done;
    // A stop that came too late to leave anything out does not count: 10 ended of 10 is complete,
    // 7 of 10 is stopped.
    done(readings, progress.stopped && progress.ended < progress.total);
}

formats::ReportModule ReportModuleOf(const ReportReading& reading, std::string problem,
                                     std::string checkText) {
    formats::ReportModule module;
    module.entry = reading.target.entry;
    module.heard = reading.target.heard;
    const ModbusCheckResult& result = reading.result;
    // An unchecked module keeps its entry and the problem text, and checkText is dropped.
    if (!result.checked()) {
        module.problem = std::move(problem);
        return module;
    }
    module.net = result.net.record;
    module.device = result.device.store;
    module.reported = result.device.reported;
    module.check = CheckFactsOf(result.request, result.check, std::move(checkText));
    return module;
}

} // namespace velqor::ops
