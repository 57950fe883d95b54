#include "BatchAddressDialog.h"

#include "DialogFont.h"
#include "ui_BatchAddressDialog.h"

#include "ReasonText.h"
#include "Whereabouts.h"

#include "Mac.h"
#include "TextParsers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTreeWidget>

#include <algorithm>
#include <variant>

using velqor::ops::BatchSettings;
using velqor::ops::FIRST_MODBUS_ADDRESS;
using velqor::ops::LAST_MODBUS_ADDRESS;
using velqor::ops::PlanAddresses;
using velqor::ops::PlannedModule;
using velqor::ops::PlanOrder;
using velqor::ops::PlanOrdered;
using velqor::ops::PlanRefusal;

namespace {

enum PlanColumn {
    MAC_COLUMN,
    CURRENT_IP_COLUMN,
    NEW_IP_COLUMN,
    MODBUS_COLUMN,
    RESULT_COLUMN,
    CHECK_COLUMN
};

QString Dotted(uint32_t address) {
    return QString::fromStdString(velqor::FormatDottedQuad(address));
}

QString Dashed(const velqor::Mac& mac) {
    return QString::fromStdString(velqor::MacDashedText(mac));
}

QString RefusalText(const PlanRefusal& refusal, size_t modules) {
    using Reason = PlanRefusal::Reason;
    const QString address = Dotted(refusal.address);
    switch (refusal.reason) {
    case Reason::NoModules:
        return BatchAddressDialog::tr("请先在设备列表中选择设备");
    case Reason::MaskNotContiguous:
        return BatchAddressDialog::tr("不合格的子网掩码 %1：掩码中的1必须连续").arg(address);
    case Reason::UnusableIp:
        return BatchAddressDialog::tr("%1 不能用作设备地址：应为单播主机地址，即 1.0.0.0 到 "
                                      "223.255.255.255（127.x.x.x 除外）")
            .arg(address);
    case Reason::SubnetEdge:
        return BatchAddressDialog::tr("%1 是子网的网络地址或广播地址，不能用作设备地址")
            .arg(address);
    case Reason::PastLastOctet:
        return BatchAddressDialog::tr("%1 个设备的地址会超过 %2：请选小一些的起始IP")
            .arg(modules)
            .arg(address);
    case Reason::OutsideSubnet:
        return BatchAddressDialog::tr("%1 不在起始IP的子网内").arg(address);
    case Reason::GatewayIsPlanned:
        return BatchAddressDialog::tr("网关 %1 也在要分配的地址中").arg(address);
    case Reason::ZeroMask:
        return BatchAddressDialog::tr("不合格的子网掩码 0.0.0.0：应如255.255.255.0，"
                                      "掩码中的1从最高位起连续");
    case Reason::GatewayIsSubnetEdge:
        return BatchAddressDialog::tr("网关 %1 是子网的网络地址或广播地址：应为子网内的主机地址")
            .arg(address);
    case Reason::ModbusOutOfRange:
        return BatchAddressDialog::tr("ModBus地址 %1 不在 %2 到 %3 之间")
            .arg(refusal.address)
            .arg(FIRST_MODBUS_ADDRESS)
            .arg(LAST_MODBUS_ADDRESS);
    }
    return {};
}

using velqor::ops::BatchModuleResult;
using velqor::ops::Part;
using velqor::ops::Step;

QString StepText(Part part, Step step) {
    const bool net = part == Part::Net;
    switch (step) {
    case Step::Read:
        return net ? BatchAddressDialog::tr("读取网络参数")
                   : BatchAddressDialog::tr("读取设备参数");
    case Step::Write:
        return net ? BatchAddressDialog::tr("写入网络参数")
                   : BatchAddressDialog::tr("写入设备参数");
    case Step::ReadBack:
    case Step::Search:
    case Step::Confirm:
        break;
    }
    return net ? BatchAddressDialog::tr("读回网络参数") : BatchAddressDialog::tr("读回设备参数");
}

QString ResultText(const BatchModuleResult& result) {
    if (!result.done())
        return BatchAddressDialog::tr("失败：%1，%2")
            .arg(StepText(result.part, result.outcome.step), FailureReason(result.outcome));
    return result.usesDhcp()
               ? BatchAddressDialog::tr("完成（设备使用DHCP，切换为静态IP后才用新地址）")
               : BatchAddressDialog::tr("完成");
}

// Where the dialog keeps its last settings (the user's configuration folder).
#define BATCH_SETTINGS                                                                             \
    QSettings::IniFormat, QSettings::UserScope, QStringLiteral("velqor"), QStringLiteral("velqor")

} // namespace

BatchAddressDialog::BatchAddressDialog(velqor::exchange::ConfigExchange& exchange,
                                       velqor::modbus::CheckRunner& runner,
                                       std::vector<velqor::DeviceEntry> modules,
                                       std::vector<uint32_t> othersAddresses, Confirm confirm,
                                       QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::BatchAddressDialog>()), m_exchange(exchange),
      m_runner(runner), m_othersAddresses(std::move(othersAddresses)),
      m_confirm(std::move(confirm)) {
    m_ui->setupUi(this);
    setFont(DialogFont());
    // A module answering through two adapters is listed twice, and planned once.
    for (velqor::DeviceEntry& module : modules)
        if (std::none_of(m_modules.begin(), m_modules.end(),
                         [&](const velqor::DeviceEntry& m) { return m.mac == module.mac; }))
            m_modules.push_back(std::move(module));

    m_ui->introLabel->setText(
        tr("为选中的 %1 个设备分配地址，每次最多同时进行 %2 个。先核对下面的计划，再点击\"开始\"："
           "每个设备先读取参数，只改IP、子网掩码和网关（以及ModBus地址），写入后读回确认。")
            .arg(m_modules.size())
            .arg(velqor::ops::BatchOptions{}.parallel));
    for (size_t i = 0; i < m_modules.size(); ++i)
        m_rows.push_back(new QTreeWidgetItem(m_ui->planList));
    // Counts this batch's modules from the start, not the bar's default 100.
    m_ui->progressBar->setRange(0, static_cast<int>(m_modules.size()));
    m_ui->progressBar->setValue(0);
    m_ui->planList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

    // Starting values: the first module's address and its /24, unless the
    // dialog was used before.
    const uint32_t first = m_modules.empty() ? 0 : m_modules.front().address;
    m_ui->firstIpEdit->setText(Dotted(first));
    m_ui->subnetMaskEdit->setText(QStringLiteral("255.255.255.0"));
    m_ui->gatewayEdit->setText(Dotted((first & 0xFFFFFF00u) | 1u));
    m_ui->firstModbusEdit->setText(QString::number(FIRST_MODBUS_ADDRESS));
    restoreSettings();

    for (QLineEdit* edit :
         {m_ui->firstIpEdit, m_ui->subnetMaskEdit, m_ui->gatewayEdit, m_ui->firstModbusEdit})
        connect(edit, &QLineEdit::textChanged, this, [this] { replan(); });
    connect(m_ui->modbusCheck, &QCheckBox::toggled, this, [this](bool on) {
        m_ui->firstModbusEdit->setEnabled(on);
        replan();
    });
    connect(m_ui->orderCombo, &QComboBox::currentIndexChanged, this, [this] { replan(); });
    connect(m_ui->startButton, &QPushButton::clicked, this, [this] { onStartClicked(); });
    connect(m_ui->retryButton, &QPushButton::clicked, this, [this] { onRetryClicked(); });
    connect(m_ui->stopButton, &QPushButton::clicked, this, [this] { onStopClicked(); });
    connect(m_ui->closeButton, &QPushButton::clicked, this, [this] { reject(); });
    connect(m_ui->reportButton, &QPushButton::clicked, this,
            [this] { Q_EMIT reportAsked(m_modules); });
    replan();
}

BatchAddressDialog::~BatchAddressDialog() = default;

void BatchAddressDialog::restoreSettings() {
    QSettings stored(BATCH_SETTINGS);
    stored.beginGroup(QStringLiteral("batch"));
    // firstIp stands for the whole group, as saveSettings() writes all keys together. Without this
    // return, a first use would overwrite the constructor's starting values with empty text.
    if (!stored.contains(QStringLiteral("firstIp")))
        return;
    m_ui->firstIpEdit->setText(stored.value(QStringLiteral("firstIp")).toString());
    m_ui->subnetMaskEdit->setText(stored.value(QStringLiteral("subnetMask")).toString());
    m_ui->gatewayEdit->setText(stored.value(QStringLiteral("gateway")).toString());
    const bool modbus = stored.value(QStringLiteral("setModbus")).toBool();
    m_ui->modbusCheck->setChecked(modbus);
    // Set by hand because the toggled connection that otherwise does it is made only after this
    // method has run.
    m_ui->firstModbusEdit->setEnabled(modbus);
    m_ui->firstModbusEdit->setText(stored.value(QStringLiteral("firstModbus")).toString());
    m_ui->orderCombo->setCurrentIndex(
        stored.value(QStringLiteral("order")).toString() == QLatin1String("mac") ? 1 : 0);
    m_ui->modbusVerifyCheck->setChecked(stored.value(QStringLiteral("checkModbus")).toBool());
}

void BatchAddressDialog::saveSettings() const {
    QSettings stored(BATCH_SETTINGS);
    stored.beginGroup(QStringLiteral("batch"));
    stored.setValue(QStringLiteral("firstIp"), m_ui->firstIpEdit->text().trimmed());
    stored.setValue(QStringLiteral("subnetMask"), m_ui->subnetMaskEdit->text().trimmed());
    stored.setValue(QStringLiteral("gateway"), m_ui->gatewayEdit->text().trimmed());
    stored.setValue(QStringLiteral("setModbus"), m_ui->modbusCheck->isChecked());
    // Stored even with the Modbus box off, when no plan has parsed it; replan() judges the text
    // once the box is ticked.
    stored.setValue(QStringLiteral("firstModbus"), m_ui->firstModbusEdit->text().trimmed());
    stored.setValue(QStringLiteral("order"), m_ui->orderCombo->currentIndex() == 1
                                                 ? QStringLiteral("mac")
                                                 : QStringLiteral("list"));
    stored.setValue(QStringLiteral("checkModbus"), m_ui->modbusVerifyCheck->isChecked());
}

// Rebuilds the plan from the fields and redraws each row. During a run it does nothing, because
// the batch's handlers index m_plan and m_batch is in use. m_plan and m_settings are cleared first
// and set together, so a refusal leaves both empty, whatever was planned before.
void BatchAddressDialog::replan() {
    if (running())
        return;
    // A changed plan is a new batch: its retry would be another's.
    m_batch.reset();
    m_ui->retryButton->setEnabled(false);
    m_plan.clear();
    m_settings.reset();
    const auto address = [](QLineEdit* edit) {
        return velqor::ParseStrictDottedQuad(edit->text().trimmed().toStdString());
    };
    QString refusal;
    const auto firstIp = address(m_ui->firstIpEdit);
    const auto mask = address(m_ui->subnetMaskEdit);
    const auto gateway = address(m_ui->gatewayEdit);
    const PlanOrder order =
        m_ui->orderCombo->currentIndex() == 1 ? PlanOrder::ByMac : PlanOrder::AsListed;
    std::optional<long long> firstModbus;
    // 0 to 255 is only the limit for parsing. A number within it can still be refused by
    // PlanAddresses() as ModbusOutOfRange, with the number named.
    if (m_ui->modbusCheck->isChecked())
        firstModbus =
            velqor::ParseStrictInteger(m_ui->firstModbusEdit->text().toStdString(), 0, 255);
    // Only the first bad field is named. An empty refusal after this chain means the three
    // addresses hold a value, and firstModbus too when its box is ticked.
    if (!firstIp)
        refusal = tr("不合格的起始IP地址格式");
    else if (!mask)
        refusal = tr("不合格的子网掩码格式");
    else if (!gateway)
        refusal = tr("不合格的网关地址格式");
    else if (m_ui->modbusCheck->isChecked() && !firstModbus)
        refusal = tr("不合格的起始ModBus地址：应为 %1 到 %2 的整数")
                      .arg(FIRST_MODBUS_ADDRESS)
                      .arg(LAST_MODBUS_ADDRESS);
    std::vector<velqor::Mac> macs;
    for (const velqor::DeviceEntry& module : m_modules)
        macs.push_back(module.mac);
    if (refusal.isEmpty()) {
        BatchSettings settings{*firstIp, *mask, *gateway, std::nullopt, order};
        if (firstModbus)
            settings.firstModbusAddress = static_cast<int>(*firstModbus);
        auto planned = PlanAddresses(macs, settings, m_othersAddresses);
        if (auto* plan = std::get_if<std::vector<PlannedModule>>(&planned)) {
            m_plan = std::move(*plan);
            m_settings = settings;
        } else {
            refusal = RefusalText(std::get<PlanRefusal>(planned), m_modules.size());
        }
    }

    // Ordered apart from the plan so that a refusal still shows each module's MAC and current IP,
    // in the order chosen. Row i, ordered[i] and m_plan[i] all mean the same module.
    const std::vector<velqor::Mac> ordered = PlanOrdered(macs, order);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        QTreeWidgetItem* row = m_rows[i];
        // Null when the plan was refused: m_plan is then empty, and the cells that depend on it
        // are blanked.
        const PlannedModule* planned = i < m_plan.size() ? &m_plan[i] : nullptr;
        const auto module = std::find_if(m_modules.begin(), m_modules.end(),
                                         [&](const auto& m) { return m.mac == ordered[i]; });
        row->setText(MAC_COLUMN, Dashed(module->mac));
        row->setText(CURRENT_IP_COLUMN, QString::fromStdString(module->addressText));
        row->setText(NEW_IP_COLUMN, planned ? Dotted(planned->ip) : QString());
        row->setText(MODBUS_COLUMN, planned && planned->modbusAddress
                                        ? QString::number(*planned->modbusAddress)
                                        : QString());
        row->setText(RESULT_COLUMN, planned && planned->ipHeldByOther
                                        ? tr("新IP已被列表中其他设备使用")
                                        : QString());
    }
    m_ui->planRefusalLabel->setText(refusal);
    m_ui->planRefusalLabel->setVisible(!refusal.isEmpty());
    m_ui->startButton->setEnabled(!m_plan.empty());
}

// Gathers notes that do not stop the plan but need a yes. Without notes the user is not asked;
// otherwise the notes go into one question, a line each, and m_confirm's answer decides.
bool BatchAddressDialog::confirmNotes() {
    QStringList notes;
    QStringList held;
    for (const PlannedModule& planned : m_plan)
        if (planned.ipHeldByOther)
            held << Dotted(planned.ip);
    if (!held.isEmpty())
        notes << tr("这些新IP已被列表中其他设备使用：%1").arg(held.join(QStringLiteral(", ")));
    if (m_settings && velqor::ops::GatewayOutsidePlanSubnet(*m_settings))
        notes << tr("网关 %1 不在 %2（子网掩码 %3）的子网内")
                     .arg(Dotted(m_settings->gateway), Dotted(m_settings->firstIp),
                          Dotted(m_settings->mask));
    if (notes.isEmpty())
        return true;
    return m_confirm(notes.join(QLatin1Char('\n')) + QLatin1Char('\n') + tr("仍要开始吗？"));
}

void BatchAddressDialog::onStartClicked() {
    if (m_plan.empty() || running() || !confirmNotes())
        return;
    saveSettings();
    std::vector<velqor::ops::BatchTarget> targets;
    for (const PlannedModule& planned : m_plan) {
        // On DHCP the module still answers where the list heard it.
        const auto module = std::find_if(m_modules.begin(), m_modules.end(),
                                         [&](const auto& m) { return m.mac == planned.mac; });
        targets.push_back({planned.mac, planned.ip, planned.mask, planned.gateway,
                           planned.modbusAddress, module->address});
    }
    velqor::ops::BatchOptions options;
    if (m_ui->modbusVerifyCheck->isChecked())
        options.checks = &m_runner;
    m_batch = std::make_unique<velqor::ops::BatchAddressing>(
        m_exchange, std::move(targets),
        velqor::ops::BatchAddressing::Handlers{
            [this](size_t index) { moduleStarted(index); },
            [this](size_t index, const BatchModuleResult& result) { moduleEnded(index, result); },
            [this](bool stopped) { runEnded(stopped); },
            [this](const velqor::ops::RunProgress& progress) {
                m_ui->progressBar->setValue(static_cast<int>(progress.ended));
            }},
        options);
    beginRun(m_plan.size());
    for (QTreeWidgetItem* row : m_rows) {
        row->setText(RESULT_COLUMN, QString());
        row->setText(CHECK_COLUMN, QString());
    }
    // The plan passed the same rules already; a refusal here is a fault.
    if (!m_batch->start())
        runEnded(false);
}

void BatchAddressDialog::onRetryClicked() {
    if (!m_batch || running())
        return;
    size_t failed = 0;
    for (size_t i = 0; i < m_batch->results().size(); ++i)
        if (const auto& result = m_batch->results()[i]; result && result->failed()) {
            m_rows[i]->setText(RESULT_COLUMN, QString());
            m_rows[i]->setText(CHECK_COLUMN, QString());
            ++failed;
        }
    beginRun(failed);
    if (!m_batch->retryFailed())
        runEnded(false);
}

void BatchAddressDialog::beginRun(size_t count) {
    setEditable(false);
    m_failed.clear();
    m_ended = 0;
    m_runSize = count;
    m_ui->progressBar->setRange(0, static_cast<int>(count));
    m_ui->progressBar->setValue(0);
    m_ui->summaryLabel->clear();
    m_checking = m_ui->modbusVerifyCheck->isChecked();
    m_answering = 0;
    m_silent.clear();
}

// running() is also true while only checks are left; m_batch still exists then, because replan()
// resets it only when idle. Checks are not cancelled: finishRun() waits for those under way, and
// for those of modules that finish writing after the stop.
void BatchAddressDialog::onStopClicked() {
    if (!running())
        return;
    m_batch->stop();
    m_ui->stopButton->setEnabled(false);
    m_ui->summaryLabel->setText(tr("正在进行的设备完成后停止..."));
}

void BatchAddressDialog::setEditable(bool editable) {
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_ui->firstIpEdit, m_ui->subnetMaskEdit, m_ui->gatewayEdit, m_ui->modbusCheck,
             m_ui->orderCombo, m_ui->modbusVerifyCheck, m_ui->startButton, m_ui->closeButton})
        w->setEnabled(editable);
    m_ui->firstModbusEdit->setEnabled(editable && m_ui->modbusCheck->isChecked());
    // Those that failed, and those whose check did not answer.
    m_ui->retryButton->setEnabled(editable && (!m_failed.empty() || !m_silent.empty()));
    m_ui->reportButton->setEnabled(editable && m_ended > 0);
    m_ui->stopButton->setEnabled(!editable);
}

void BatchAddressDialog::reject() {
    if (running())
        return;
    QDialog::reject();
}

void BatchAddressDialog::moduleStarted(size_t index) {
    m_rows[index]->setText(RESULT_COLUMN, tr("进行中..."));
    m_ui->planList->scrollToItem(m_rows[index]);
}

void BatchAddressDialog::moduleEnded(size_t index, const BatchModuleResult& result) {
    const PlannedModule& planned = m_plan[index];
    const QString text = ResultText(result);
    m_rows[index]->setText(RESULT_COLUMN, text);
    ++m_ended;
    if (!result.done())
        m_failed.push_back(planned.mac);
    const std::optional<uint32_t> answersAt =
        result.net ? velqor::ops::AnswersAt(*result.net) : std::nullopt;
    if (answersAt) {
        // The current IP is what the module was read back with.
        const auto module = std::find_if(m_modules.begin(), m_modules.end(),
                                         [&](const auto& m) { return m.mac == planned.mac; });
        module->address = *answersAt;
        module->addressText = velqor::FormatDottedQuad(module->address);
        m_rows[index]->setText(CURRENT_IP_COLUMN, QString::fromStdString(module->addressText));
    }
    Q_EMIT reported(tr("%1 -> %2：%3").arg(Dashed(planned.mac), Dotted(planned.ip), text));
    if (result.net)
        Q_EMIT moduleAddressed(planned.mac, answersAt);
    if (result.check)
        checkEnded(index, *result.check);
}

void BatchAddressDialog::checkEnded(size_t index, const velqor::ops::ModbusCheckResult& result) {
    const velqor::Mac mac = m_plan[index].mac;
    m_rows[index]->setText(CHECK_COLUMN, ModbusCheckCell(result));
    if (result.checked() && result.check.answers())
        ++m_answering;
    else
        m_silent.push_back(mac);
    Q_EMIT reported(QStringLiteral("%1  %2").arg(Dashed(mac), ModbusCheckLine(result)));
    Q_EMIT modbusChecked(mac, result);
}

void BatchAddressDialog::runEnded(bool stopped) {
    const size_t failed = m_failed.size();
    const size_t done = m_ended - failed;
    QString summary = stopped ? tr("已停止：完成 %1 个，失败 %2 个，未进行 %3 个")
                                    .arg(done)
                                    .arg(failed)
                                    .arg(m_runSize - m_ended)
                              : tr("结束：完成 %1 个，失败 %2 个").arg(done).arg(failed);
    if (failed > 0) {
        QStringList macs;
        for (const velqor::Mac& mac : m_failed)
            macs << Dashed(mac);
        summary += tr("。失败的设备：%1").arg(macs.join(QStringLiteral(", ")));
    }
    if (m_checking && m_silent.empty()) {
        summary += tr("。Modbus-TCP：%1 个应答").arg(m_answering);
    } else if (m_checking) {
        QStringList macs;
        for (const velqor::Mac& mac : m_silent)
            macs << Dashed(mac);
        summary += tr("。Modbus-TCP：%1 个应答，%2 个未应答：%3")
                       .arg(m_answering)
                       .arg(m_silent.size())
                       .arg(macs.join(QStringLiteral(", ")));
    }
    m_ui->summaryLabel->setText(summary);
    setEditable(true);
    Q_EMIT reported(summary);
    Q_EMIT runFinished();
}
