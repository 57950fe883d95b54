#pragma once
// Gathers a commissioning report: each module's settings read afresh and its
// Modbus-TCP check, one ModbusCheckOp per module, a bounded number at a time.
// The completion gets a reading per module in the order given; each front end
// words the failures and the check, and ReportModuleOf makes the report's
// module from the facts and those words.

#include "ModbusCheckOp.h"

#include "CheckRunner.h"
#include "CommissioningReport.h"
#include "ConfigExchange.h"

#include "Discovery.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velqor::ops {

struct ReportTarget {
    DeviceEntry entry; // the MAC; name, firmware and IP as its search reply gave them
    bool heard = true; // false: only the MAC is known (no search reply)
};

struct ReportReading {
    ReportTarget target;
    ModbusCheckResult result;
};

struct ReportOptions {
    size_t parallel = 8; // modules in flight at once, at least 1
    ModbusQuery query;
    AnswerPolicy policy;
};

class ReportGathering {
public:
    using Done = std::function<void(const std::vector<ReportReading>&)>;
    // exchange and runner must outlive the operation.
    ReportGathering(exchange::ConfigExchange& exchange, modbus::CheckRunner& runner,
                    std::vector<ReportTarget> targets, Done done, ReportOptions options = {});
    ~ReportGathering();
    ReportGathering(const ReportGathering&) = delete;
    ReportGathering& operator=(const ReportGathering&) = delete;

    // Once; the completion runs once every module has ended (at once for none).
    void start();

private:
    void startNext();
    void ended(size_t index, const ModbusCheckResult& result);

    exchange::ConfigExchange& m_exchange;
    modbus::CheckRunner& m_runner;
    ReportOptions m_options;
    Done m_done;
    std::vector<ReportReading> m_readings;
    std::vector<std::unique_ptr<ModbusCheckOp>> m_ops; // one per module, while it runs
    size_t m_next = 0;
    size_t m_running = 0;
    size_t m_ended = 0;
};

// The report's module: the settings when both parts were read, the check when
// it was made. problem words a failed read; checkText words the check.
[[nodiscard]] formats::ReportModule ReportModuleOf(const ReportReading& reading,
                                                   std::string problem, std::string checkText);

} // namespace velqor::ops
