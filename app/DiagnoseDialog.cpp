/*
 * Runs a probe's checks on a worker thread and shows each finding in the dialog. startChecks()
 * makes a fresh probe and thread; the worker puts findings into m_arrived under the mutex and
 * wakes the dialog, where takeArrived() collects them, showCheck() adds them to the text and the
 * counts, and end() closes the run. Only m_arrived and m_runEnded are shared under the mutex; the
 * flags, counts and text belong to the dialog's thread. Stopping only asks: the run counts as
 * running until the worker has reported its end.
 */
#include "DiagnoseDialog.h"

#include "DialogFont.h"
#include "ThreadWake.h"
#include "ui_DiagnoseDialog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>

#include <utility>

using velqor::diagnose::Check;
using velqor::diagnose::CheckStatus;

namespace {

constexpr const char* TROUBLESHOOTING_PAGE = "/usr/share/doc/velqor/troubleshooting.md";

// One maker for the dialogs ShowFor() opens. It starts empty, and the constructor replaces an
// empty maker with the system's.
DoctorProbeMaker& Probes() {
    static DoctorProbeMaker probes;
    return probes;
}

// The texts' context in the translations.
class DiagnoseTexts {
    Q_DECLARE_TR_FUNCTIONS(DiagnoseDialog)
};

QString StatusText(CheckStatus status) {
    switch (status) {
    case CheckStatus::Ok:
        return DiagnoseTexts::tr("正常");
    case CheckStatus::Warning:
        return DiagnoseTexts::tr("警告");
    case CheckStatus::Problem:
        return DiagnoseTexts::tr("问题");
    case CheckStatus::Skipped:
        return DiagnoseTexts::tr("未检查");
    }
    // Reached only by a value that is none of the four above; it reads as a problem, not as a
    // pass.
    return DiagnoseTexts::tr("问题");
}

// The check by doctor's name for it; a name it does not know as it is.
QString CheckNameText(const std::string& name) {
    if (name == "adapters")
        return DiagnoseTexts::tr("网卡");
    if (name == "routes")
        return DiagnoseTexts::tr("广播路由");
    if (name == "port")
        return DiagnoseTexts::tr("UDP 1901端口");
    if (name == "queue")
        return DiagnoseTexts::tr("接收队列");
    if (name == "firewall")
        return DiagnoseTexts::tr("防火墙");
    if (name == "rp_filter")
        return DiagnoseTexts::tr("反向路径过滤（rp_filter）");
    if (name == "search")
        return DiagnoseTexts::tr("搜索");
    return QString::fromStdString(name);
}

} // namespace

DiagnoseDialog::DiagnoseDialog(DoctorProbeMaker probes, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::DiagnoseDialog>()),
      m_probes(probes ? std::move(probes) : DoctorProbeMaker(MakeSystemDoctorProbe)),
      m_wake(std::make_unique<ThreadWake>([this] { takeArrived(); })) {
    m_ui->setupUi(this);
    setFont(DialogFont());
    connect(m_ui->diagnoseAgainButton, &QPushButton::clicked, this, [this] { startChecks(); });
    connect(m_ui->diagnoseStopButton, &QPushButton::clicked, this, [this] { stopChecks(); });
    connect(m_ui->diagnoseCopyButton, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(m_text); });
    connect(m_ui->diagnoseCloseButton, &QPushButton::clicked, this, &QDialog::reject);
    // No probe exists before the first run, so this sets the buttons and leaves the label as the
    // form has it.
    updateState();
}

// The stop comes before the join, which otherwise would wait for the remaining checks. The join is
// needed even after a run that ended by itself: its thread stays joinable, and destroying a
// joinable std::thread terminates the program.
DiagnoseDialog::~DiagnoseDialog() {
    if (m_probe)
        m_probe->stop();
    if (m_worker.joinable())
        m_worker.join();
}

void DiagnoseDialog::ShowFor(QWidget* window) {
    // One closed a moment ago is on its way out.
    DiagnoseDialog* dialog = nullptr;
    for (auto* open : window->findChildren<DiagnoseDialog*>(Qt::FindDirectChildrenOnly))
        if (open->isVisible())
            dialog = open;
    if (!dialog) {
        dialog = new DiagnoseDialog(Probes(), window);
        // Qt deletes the closed dialog later, from the event loop. Until then it is still a hidden
        // child of the window, which is why the loop above asks isVisible().
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowIcon(window->windowIcon());
        dialog->show();
        dialog->startChecks();
        return;
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

// Dialogs already open keep the copy of the maker they were built with; only later ones use the
// new one.
void DiagnoseDialog::UseProbes(DoctorProbeMaker probes) {
    Probes() = std::move(probes);
}

// Accepting, rejecting and closing the window all come through here. It does not wait for the
// worker; the destructor does.
void DiagnoseDialog::done(int result) {
    // Closed is closed: nothing goes on behind the dialog.
    stopChecks();
    QDialog::done(result);
}

void DiagnoseDialog::startChecks() {
    // Still true after a stop until the worker's end has been taken, so two runs never overlap.
    if (m_running)
        return;
    // The wait is short, since only the last wake() can be left to do. The join must come before
    // m_probe is replaced, as the thread uses the old probe by raw pointer, and before m_worker is
    // assigned, as assigning over a joinable std::thread terminates the program.
    if (m_worker.joinable())
        m_worker.join(); // its run has ended
    m_text.clear();
    m_ui->diagnoseFindings->clear();
    m_problems = m_warnings = 0;
    m_stopped = false;
    m_running = true;
    m_probe = m_probes();
    {
        std::lock_guard lock(m_arrivedMutex);
        m_arrived.clear();
        m_runEnded = false;
    }
    DoctorProbe* probe = m_probe.get();
    // The dialog waits for this thread before it goes, so its wake outlives it.
    // Findings cross under the mutex, not inside Qt's queue, so every hand-over
    // is one the thread sanitizer sees.
    m_worker = std::thread([this, probe, wake = m_wake->callback()] {
        probe->run([this, &wake](Check check) {
            {
                std::lock_guard lock(m_arrivedMutex);
                m_arrived.push_back(std::move(check));
            }
            wake();
        });
        {
            // Set after run() has returned, so the last finding is already in m_arrived when the
            // flag is seen.
            std::lock_guard lock(m_arrivedMutex);
            m_runEnded = true;
        }
        wake();
    });
    updateState();
}

void DiagnoseDialog::stopChecks() {
    if (!m_running || m_stopped)
        return;
    // Set before the probe is told, and m_running is left alone: the label shows the stopping
    // state, and "again" stays disabled until end().
    m_stopped = true;
    m_probe->stop();
    updateState();
}

QString DiagnoseDialog::findingsText() const {
    return m_text;
}

void DiagnoseDialog::takeArrived() {
    std::vector<Check> arrived;
    bool ended = false;
    {
        // Findings and flag are taken under one lock, so a run seen as ended has its last findings
        // in this batch, shown before end(). Swapping keeps the lock short: the worker can go on
        // handing over while the view is updated. Resetting the flag lets end() run once per run,
        // however many wakes follow.
        std::lock_guard lock(m_arrivedMutex);
        arrived.swap(m_arrived);
        ended = std::exchange(m_runEnded, false);
    }
    for (const Check& check : arrived)
        showCheck(check);
    if (ended)
        end();
}

void DiagnoseDialog::showCheck(const Check& check) {
    // What a stopped run still hands over was made without its tools.
    if (m_stopped)
        return;
    // A comparison adds 1 or 0; Ok and Skipped count for neither.
    m_problems += check.status == CheckStatus::Problem;
    m_warnings += check.status == CheckStatus::Warning;
    QString text = tr("[%1] %2").arg(StatusText(check.status), CheckNameText(check.name)) +
                   QLatin1Char('\n') + QString::fromStdString(check.message) + QLatin1Char('\n');
    if (!check.fix.empty())
        text += tr("解决方法：%1").arg(QString::fromStdString(check.fix)) + QLatin1Char('\n');
    // Each finding ends in a line break, so one more in front leaves an empty line between two
    // findings.
    if (!m_text.isEmpty())
        text.prepend(QLatin1Char('\n'));
    m_text += text;
    // Plain text in: the findings carry adapter, zone and rule names from the
    // system, and nothing in them is read as markup.
    m_ui->diagnoseFindings->setPlainText(m_text);
    updateState();
    Q_EMIT checkShown();
}

void DiagnoseDialog::end() {
    m_running = false;
    updateState();
    Q_EMIT checksEnded();
}

void DiagnoseDialog::updateState() {
    // The order matters: m_stopped outlives the run, so it means "stopping" while m_running holds
    // and "stopped" afterwards. The counts then cover only findings shown before the stop, as
    // showCheck() drops later ones.
    if (m_running && m_stopped)
        m_ui->diagnoseStateLabel->setText(tr("正在停止..."));
    else if (m_running)
        m_ui->diagnoseStateLabel->setText(tr("正在检查..."));
    else if (m_stopped)
        m_ui->diagnoseStateLabel->setText(tr("已停止：%1 个问题，%2 个警告（只含停止前完成的检查）")
                                              .arg(m_problems)
                                              .arg(m_warnings));
    else if (m_probe)
        m_ui->diagnoseStateLabel->setText(tr("检查完成：%1 个问题，%2 个警告。更多说明见 %3")
                                              .arg(m_problems)
                                              .arg(m_warnings)
                                              .arg(QLatin1String(TROUBLESHOOTING_PAGE)));
    m_ui->diagnoseAgainButton->setEnabled(!m_running);
    m_ui->diagnoseStopButton->setEnabled(m_running && !m_stopped);
    m_ui->diagnoseCopyButton->setEnabled(!m_text.isEmpty());
}
