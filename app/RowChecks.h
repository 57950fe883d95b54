#pragma once
// "检测Modbus" of the list's selected rows: each module's Modbus-TCP check on
// the engine (ops::ModbusChecks), a line for each and one at the end, on the
// window's long run.

#include "Discovery.h"
#include "Mac.h"

#include <functional>
#include <memory>
#include <vector>

class InfoArea;
class LongRun;
namespace velqor::exchange {
class ConfigExchange;
}
namespace velqor::modbus {
class CheckRunner;
}
namespace velqor::ops {
class ModbusChecks;
struct ModbusCheckResult;
} // namespace velqor::ops

class RowChecks {
public:
    // A module's check ended: the list shows how.
    using Checked =
        std::function<void(const velqor::Mac& mac, const velqor::ops::ModbusCheckResult& result)>;
    // All but checked outlive the checks.
    RowChecks(velqor::exchange::ConfigExchange& exchange, velqor::modbus::CheckRunner& runner,
              InfoArea& info, LongRun& run, Checked checked);
    ~RowChecks();

    // Checks each module of rows; listed is every row of the list, so that a
    // MAC heard from two addresses is not read. Says why when nothing starts.
    void start(const std::vector<velqor::DeviceEntry>& rows,
               const std::vector<velqor::DeviceEntry>& listed);
    [[nodiscard]] bool running() const;

private:
    velqor::exchange::ConfigExchange& m_exchange;
    velqor::modbus::CheckRunner& m_runner;
    InfoArea& m_info;
    LongRun& m_run;
    Checked m_checked;
    std::unique_ptr<velqor::ops::ModbusChecks> m_checks;
};
