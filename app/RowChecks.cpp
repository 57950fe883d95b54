/*
 * Runs one round of Modbus-TCP checks on the chosen rows. start() turns the rows into targets,
 * claims the long run and hands the targets to a new engine, whose handlers write a line for each
 * result, pass it to m_checked and move the run's progress, until the last handler ends the run.
 */
#include "RowChecks.h"

#include "LongRun.h"

#include "ModbusChecks.h"
#include "ModuleTargets.h"
#include "PageHost.h"
#include "ReasonText.h"

#include <QCoreApplication>

#include <utility>

namespace {

struct RowCheckTexts {
    Q_DECLARE_TR_FUNCTIONS(RowChecks)
};

// The line at the end: how many answered, and how many were not checked when stopped.
QString EndLine(const velqor::ops::RunProgress& progress) {
    // Fewer ended than total means a stopped run: with 10 targets and 6 ended, the third figure is
    // 4.
    if (progress.ended < progress.total)
        return RowCheckTexts::tr("Modbus-TCP检测已停止：%1 个应答，%2 个未应答，%3 个未检测")
            .arg(progress.done())
            .arg(progress.failed)
            .arg(progress.total - progress.ended);
    return RowCheckTexts::tr("Modbus-TCP检测结束：%1 个应答，%2 个未应答")
        .arg(progress.done())
        .arg(progress.failed);
}

} // namespace

RowChecks::RowChecks(velqor::exchange::ConfigExchange& exchange,
                     velqor::modbus::CheckRunner& runner, InfoArea& info, LongRun& run,
                     Checked checked)
    : m_exchange(exchange), m_runner(runner), m_info(info), m_run(run),
      m_checked(std::move(checked)) {}

// Defined here, where ModbusChecks is a complete type, because the unique_ptr must be able to
// delete it.
RowChecks::~RowChecks() = default;

bool RowChecks::running() const {
    return m_checks && m_checks->running();
}

void RowChecks::start(const std::vector<velqor::DeviceEntry>& rows,
                      const std::vector<velqor::DeviceEntry>& listed) {
    if (rows.empty()) {
        m_info.clear();
        m_info.append(InfoLine(
            RowCheckTexts::tr("请先在设备列表中选择要检测的设备（按住Ctrl或Shift可多选）")));
        m_info.refresh();
        return;
    }
    // Each MAC once; one the list heard from two addresses is not read.
    std::vector<velqor::ops::ModuleTarget> targets = velqor::ops::TargetsOfRows(rows, listed);
    // A refused run leaves the information area and the earlier engine as they were. The stop
    // function looks m_checks up when called, so it reaches the engine made below.
    if (!m_run.begin(targets.size(), [this] { m_checks->stop(); }))
        return;
    m_info.clear();
    m_info.append(InfoLine(RowCheckTexts::tr("检测Modbus-TCP：%1 个设备...").arg(targets.size())));
    m_info.refresh();
    m_checks = std::make_unique<velqor::ops::ModbusChecks>(
        m_exchange, m_runner, std::move(targets),
        velqor::ops::ModbusChecks::Handlers{
            nullptr,
            [this](size_t target, const velqor::ops::ModbusCheckResult& result,
                   const velqor::ops::RunProgress& progress) {
                // The local vector was moved into the engine, so the index is looked up there.
                const velqor::Mac mac = m_checks->targets()[target].entry.mac;
                m_info.append(InfoLine(QStringLiteral("%1  %2").arg(
                    QString::fromStdString(velqor::MacDashedText(mac)), ModbusCheckLine(result))));
                m_info.refresh();
                m_checked(mac, result);
                m_run.progress(progress.ended, progress.total);
            },
            [this](const velqor::ops::RunProgress& progress) {
                m_run.end();
                m_info.append(InfoLine(EndLine(progress)));
                m_info.refresh();
            }});
    // Started only once m_checks is set, because the handlers dereference it.
    m_checks->start();
}
