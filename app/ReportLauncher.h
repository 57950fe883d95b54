#pragma once
// "生成报告..." from the list's menu or at a batch's end: one ReportMaker,
// made at the first report and shown on the window's long run. A new report
// waits while the list's rows are checked.

#include "Discovery.h"

#include <memory>
#include <vector>

class FileDialogs;
class InfoArea;
class LongRun;
class QWidget;
class ReportMaker;
class RowChecks;
namespace velqor::exchange {
class ConfigExchange;
}
namespace velqor::modbus {
class CheckRunner;
}

class ReportLauncher {
public:
    // All of them outlive the launcher; owner is the dialogs' owner.
    ReportLauncher(velqor::exchange::ConfigExchange& exchange, velqor::modbus::CheckRunner& runner,
                   QWidget& owner, InfoArea& info, LongRun& run, const RowChecks& rowChecks);
    ~ReportLauncher();

    // The report of modules, by address; a report under way goes on, and says so.
    void make(std::vector<velqor::DeviceEntry> modules, FileDialogs& dialogs);

private:
    velqor::exchange::ConfigExchange& m_exchange;
    velqor::modbus::CheckRunner& m_runner;
    QWidget& m_owner;
    InfoArea& m_info;
    LongRun& m_run;
    const RowChecks& m_rowChecks;
    std::unique_ptr<ReportMaker> m_maker;
};
