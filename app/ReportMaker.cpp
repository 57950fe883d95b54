/*
 * Makes a report in steps that each start the next: the handover dialog, the file name, the
 * gathering of readings, then the writing. make() returns as soon as the dialog is shown, and
 * gathered() ends the run. m_asking marks the first step and m_gathering the reading, and while
 * either is set a new report is refused. Once gathering has been emitted, finished follows from
 * gathered(), whether the report was saved, failed or stopped.
 */
#include "ReportMaker.h"

#include "FileDialogs.h"
#include "ReasonText.h"

#include "CommissioningReport.h"
#include "OutputFile.h"
#include "ReportPdf.h"

#include "ModuleTargets.h"

#include "Mac.h"

#include <QDateTime>
#include <QFile>
#include <QSysInfo>

#include <algorithm>

using velqor::ops::ReportReading;

ReportMaker::ReportMaker(velqor::exchange::ConfigExchange& exchange,
                         velqor::modbus::CheckRunner& runner, QWidget* owner)
    : m_exchange(exchange), m_runner(runner), m_owner(owner) {}

ReportMaker::~ReportMaker() {
    // The dialog belongs to the owner widget, not to the maker. If it has closed and deleted
    // itself, the QPointer is null and this does nothing.
    delete m_asking;
}

void ReportMaker::make(std::vector<velqor::DeviceEntry> modules, FileDialogs& dialogs) {
    if (running() || m_asking) {
        Q_EMIT reported(tr("正在生成报告，请等它完成"));
        return;
    }
    if (modules.empty()) {
        Q_EMIT reported(tr("请先在设备列表中选择要写入报告的设备"));
        return;
    }
    m_asking = new HandoverDialog(m_owner);
    // Closing deletes the dialog, which clears m_asking and lets the next report be asked for,
    // also after a cancel.
    m_asking->setAttribute(Qt::WA_DeleteOnClose);
    m_asking->setWindowModality(Qt::WindowModal);
    // dialogs is held by reference until the user accepts, so it must live longer than this call.
    connect(m_asking, &QDialog::accepted, this,
            [this, modules = std::move(modules), &dialogs]() mutable {
                m_handover = m_asking->handover();
                handedOver(std::move(modules), dialogs);
            });
    m_asking->show();
}

void ReportMaker::handedOver(std::vector<velqor::DeviceEntry> modules, FileDialogs& dialogs) {
    const QString path =
        dialogs.saveFileName(m_owner, tr("保存调试报告"), QStringLiteral("velqor-report.pdf"),
                             tr("PDF (*.pdf);;CSV 表格 (*.csv);;JSON (*.json)"));
    // Cancelled before anything began: neither gathering nor finished is emitted.
    if (path.isEmpty())
        return;
    m_path = path;
    // Each MAC once: the reads go by MAC.
    std::vector<velqor::ops::ReportTarget> targets = velqor::ops::TargetsOfRows(modules, modules);
    Q_EMIT reported(tr("生成报告：读取并检测 %1 个设备...").arg(targets.size()));
    // Counted before targets is moved into the gathering.
    const int total = static_cast<int>(targets.size());
    m_gathering = std::make_unique<velqor::ops::ReportGathering>(
        m_exchange, m_runner, std::move(targets),
        [this](const std::vector<ReportReading>& readings, bool stopped) {
            gathered(readings, stopped);
        },
        velqor::ops::ReportOptions{},
        [this](const velqor::ops::RunProgress& progress) {
            Q_EMIT progressed(static_cast<int>(progress.ended), static_cast<int>(progress.total));
        });
    // Emitted before the start, so listeners know the total before progress comes. m_gathering is
    // already set, so a stop() from a listener reaches it.
    Q_EMIT gathering(total);
    m_gathering->start();
}

void ReportMaker::stop() {
    if (m_gathering)
        m_gathering->stop();
}

void ReportMaker::gathered(const std::vector<ReportReading>& readings, bool stopped) {
    if (stopped) {
        Q_EMIT reported(tr("已停止，未保存报告"));
        // Reset before finished is emitted, so a listener sees running() as false and can ask for
        // a new report.
        m_gathering.reset();
        Q_EMIT finished();
        return;
    }
    velqor::formats::CommissioningReport report;
    report.time = velqor::formats::ReportTime(QDateTime::currentSecsSinceEpoch());
    report.host = QSysInfo::machineHostName().toStdString();
    report.tool = std::string("velqor ") + VELQOR_VERSION;
    report.site = m_handover.site.toStdString();
    report.customer = m_handover.customer.toStdString();
    report.technician = m_handover.technician.toStdString();
    // The PDF is drawn in the window's language.
    report.language = ReportPdfLanguage();
    size_t answering = 0;
    for (const ReportReading& reading : readings) {
        const velqor::ops::ModbusCheckResult& result = reading.result;
        const QString line = ModbusCheckLine(result);
        // A checked result passes the text of how its check ended, an unchecked one the cell text
        // that says why; the other argument stays empty.
        velqor::formats::ReportModule module = velqor::ops::ReportModuleOf(
            reading, result.checked() ? std::string() : ModbusCheckCell(result).toStdString(),
            result.checked() ? ModbusEndingText(result.request, result.check).toStdString()
                             : std::string());
        if (module.check.answers)
            ++answering;
        Q_EMIT reported(QStringLiteral("%1：%2").arg(
            QString::fromStdString(velqor::MacDashedText(module.entry.mac)), line));
        // Moved only after the line above has read the module's MAC.
        report.modules.push_back(std::move(module));
    }
    std::string text;
    // The ending decides, in any case: "site.JSON" gives JSON, and a name with no known ending
    // gives a PDF.
    if (m_path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive))
        text = velqor::formats::ReportJson(report);
    else if (m_path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        text = velqor::formats::ReportCsv(report);
    else
        text = ReportPdf(report).toStdString();
    const auto failed =
        velqor::formats::WriteWholeFile(QFile::encodeName(m_path).toStdString(), text);
    Q_EMIT reported(
        !failed ? tr("已保存报告到 %1：%2 个设备，%3 个应答Modbus-TCP")
                      .arg(m_path)
                      .arg(report.modules.size())
                      .arg(answering)
                : tr("无法写入文件 %1：%2").arg(m_path, QString::fromStdString(failed->message)));
    // Runs inside the gathering's completion, which allows its end here.
    m_gathering.reset();
    // Also emitted when the file could not be written; only the reported line tells the two apart.
    Q_EMIT finished();
}
