/*
 * Starts reports on request and ties the report maker's signals to the window: lines go to the
 * information area, and progress and the end go to the long run. The maker is created at the first
 * request and kept, so its signals are connected once.
 */
#include "ReportLauncher.h"

#include "LongRun.h"
#include "ReportMaker.h"
#include "RowChecks.h"

#include "PageHost.h"

#include <utility>

ReportLauncher::ReportLauncher(velqor::exchange::ConfigExchange& exchange,
                               velqor::modbus::CheckRunner& runner, QWidget& owner, InfoArea& info,
                               LongRun& run, const RowChecks& rowChecks)
    : m_exchange(exchange), m_runner(runner), m_owner(owner), m_info(info), m_run(run),
      m_rowChecks(rowChecks) {}

// Defined here because the header only declares ReportMaker, and unique_ptr needs the full type to
// delete it.
ReportLauncher::~ReportLauncher() = default;

void ReportLauncher::make(std::vector<velqor::DeviceEntry> modules, FileDialogs& dialogs) {
    if (!m_maker) {
        m_maker = std::make_unique<ReportMaker>(m_exchange, m_runner, &m_owner);
        ReportMaker* maker = m_maker.get();
        QObject::connect(maker, &ReportMaker::reported, maker, [this](const QString& line) {
            m_info.append(InfoLine(line));
            m_info.refresh();
        });
        // The long run gets the module count and a callback that stops the report.
        QObject::connect(maker, &ReportMaker::gathering, maker, [this](int total) {
            (void)m_run.begin(static_cast<size_t>(total), [this] { m_maker->stop(); });
        });
        QObject::connect(maker, &ReportMaker::progressed, maker, [this](int ended, int total) {
            m_run.progress(static_cast<size_t>(ended), static_cast<size_t>(total));
        });
        QObject::connect(maker, &ReportMaker::finished, maker, [this] { m_run.end(); });
    }
    if (!m_maker->running() && m_rowChecks.running()) {
        (void)m_run.begin(0, {}); // says why
        return;
    }
    // While a report is under way its lines stay, and make() below adds only its refusal.
    if (!m_maker->running())
        m_info.clear();
    m_maker->make(std::move(modules), dialogs);
}
