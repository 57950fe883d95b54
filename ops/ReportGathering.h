#pragma once
// Gathers a commissioning report: each module's settings read afresh and its
// Modbus-TCP check, on the engine (ModbusChecks: bound, progress, stop). The
// completion gets a reading per module in the order given; each front end
// words the failures and the check, and ReportModuleOf makes the report's
// module from the facts and those words.

#include "ModbusChecks.h"
#include "ModuleTargets.h"

#include "CheckRunner.h"
#include "CommissioningReport.h"
#include "ConfigExchange.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velqor::ops {

using ReportTarget = ModuleTarget;

struct ReportReading {
    ReportTarget target;
    ModbusCheckResult result;
};

struct ReportOptions {
    ModbusQuery query;
    AnswerPolicy policy;
    RunOptions run;
};

class ReportGathering {
public:
    // stopped: stop() left modules out, whose readings are not meaningful.
    using Done = std::function<void(const std::vector<ReportReading>&, bool stopped)>;
    using Progress = std::function<void(const RunProgress&)>;
    // exchange and runner must outlive the operation. progress hears each
    // module's end.
    ReportGathering(exchange::ConfigExchange& exchange, modbus::CheckRunner& runner,
                    std::vector<ReportTarget> targets, Done done, ReportOptions options = {},
                    Progress progress = {});
    ~ReportGathering();
    ReportGathering(const ReportGathering&) = delete;
    ReportGathering& operator=(const ReportGathering&) = delete;

    // Once; the completion runs once every module has ended (at once for none).
    void start();
    // No further module starts; the completion comes once those under way end.
    void stop();
    [[nodiscard]] const RunProgress& progress() const { return m_checks.progress(); }

private:
    void finished(const RunProgress& progress);

    Done m_done;
    Progress m_progress;
    ModbusChecks m_checks;
};

// The report's module: the settings when both parts were read, the check when
// it was made. problem words a failed read; checkText words the check.
[[nodiscard]] formats::ReportModule ReportModuleOf(const ReportReading& reading,
                                                   std::string problem, std::string checkText);

} // namespace velqor::ops
