#include "NetworkPage.h"

#include "ui_NetworkPage.h"

#include "ReasonText.h"
#include "Whereabouts.h"

#include "Mac.h"
#include "Text936.h"
#include "TextParsers.h"
#include "ValueRules.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using velqor::CONNECTION_COUNT;
using velqor::ConnectionEntry;
using velqor::NetParamRecord;
using velqor::ops::Part;

namespace {

constexpr int IP_MODE_INDEX_STATIC = 0;
constexpr int IP_MODE_INDEX_DHCP = 1;
constexpr int WORK_MODE_INDEX_SERVER = 0;
constexpr int WORK_MODE_INDEX_CLIENT = 1;
constexpr int MAX_CONNECTIONS_ITEMS = 9; // "0" to "8"
// How long a reset or a new MAC has to show in a search answer.
constexpr std::chrono::milliseconds CONFIRM_WITHIN(8000);

std::string Utf8(const QString& text) {
    return text.toStdString();
}

InputRefusal PortRefusal(QLineEdit* edit, const QString& group, const QString& field) {
    return {edit, InfoLine(NetworkPage::tr("不合格的端口号: %1 %2!!!").arg(group, field)),
            velqor::ops::PORT_RULE};
}

} // namespace

NetworkPage::NetworkPage(PageHost& host, QWidget* parent)
    : QWidget(parent), m_host(host), m_ui(std::make_unique<Ui::NetworkPage>()) {
    setObjectName(QStringLiteral("networkPage"));
    m_ui->setupUi(this);

    m_entries = {{
        {m_ui->modbusTcpLocalPortEdit, m_ui->modbusTcpTargetAddressEdit,
         m_ui->modbusTcpTargetPortEdit, m_ui->modbusTcpGroup->title()},
        {m_ui->server2LocalPortEdit, m_ui->server2TargetAddressEdit, m_ui->server2TargetPortEdit,
         m_ui->server2Group->title()},
        {m_ui->server3LocalPortEdit, m_ui->server3TargetAddressEdit, m_ui->server3TargetPortEdit,
         m_ui->server3Group->title()},
        {m_ui->server4LocalPortEdit, m_ui->server4TargetAddressEdit, m_ui->server4TargetPortEdit,
         m_ui->server4Group->title()},
        {m_ui->server5LocalPortEdit, m_ui->server5TargetAddressEdit, m_ui->server5TargetPortEdit,
         m_ui->server5Group->title()},
        {m_ui->server6LocalPortEdit, m_ui->server6TargetAddressEdit, m_ui->server6TargetPortEdit,
         m_ui->server6Group->title()},
        {m_ui->server7LocalPortEdit, m_ui->server7TargetAddressEdit, m_ui->server7TargetPortEdit,
         m_ui->server7Group->title()},
        {m_ui->server8LocalPortEdit, m_ui->server8TargetAddressEdit, m_ui->server8TargetPortEdit,
         m_ui->server8Group->title()},
    }};

    // A whole MAC in the edit, in whatever font.
    m_ui->macEdit->setMinimumWidth(
        m_ui->macEdit->fontMetrics().horizontalAdvance(QStringLiteral("DD-DD-DD-DD-DD-DD")) +
        2 * m_ui->macEdit->fontMetrics().averageCharWidth());

    setValuesEnabled(false);
    connect(m_ui->configureButton, &QPushButton::clicked, this, [this] { onConfigureClicked(); });
    connect(m_ui->factoryResetButton, &QPushButton::clicked, this,
            [this] { onFactoryResetClicked(); });
    connect(m_ui->writeMacButton, &QPushButton::clicked, this, [this] { onWriteMacClicked(); });
    connect(m_ui->modbusCheckButton, &QPushButton::clicked, this,
            [this] { onModbusCheckClicked(); });
    connect(m_ui->ipModeCombo, &QComboBox::currentIndexChanged, this,
            [this] { onIpModeChanged(); });
}

// Defined here, where ui_NetworkPage.h has made Ui::NetworkPage a complete type, which unique_ptr
// needs to delete it.
NetworkPage::~NetworkPage() = default;

void NetworkPage::fillDefaults() {
    m_ui->staticIpEdit->setText(QStringLiteral("192.168.0.9"));
    m_ui->subnetMaskEdit->setText(QStringLiteral("255.255.255.0"));
    m_ui->gatewayEdit->setText(QStringLiteral("192.168.0.1"));
    for (size_t k = 0; k < CONNECTION_COUNT; ++k)
        m_entries[k].localPort->setText(QString::number(2000 + k));
    for (size_t k = 0; k < CONNECTION_COUNT; ++k)
        m_entries[k].targetPort->setText(QString::number(2000 + k));
    for (const EntryEdits& entry : m_entries)
        entry.targetAddress->setText(QStringLiteral("192.168.0.166"));
    m_ui->maxConnectionsCombo->setCurrentIndex(8);
    m_ui->macEdit->setText(QStringLiteral("0A-1B-2C-00-00-00"));
    m_ui->ipModeCombo->setCurrentIndex(IP_MODE_INDEX_STATIC);
    updateIpEditsEnabled();
    // Typed, not read: these texts have no bytes in the record.
    m_recordAddressText.fill(std::nullopt);
}

void NetworkPage::setMacText(const QString& dashed) {
    m_ui->macEdit->setText(dashed);
}

QString NetworkPage::macText() const {
    return m_ui->macEdit->text();
}

// Shows a record without changing it. The MAC edit is not filled here; setMacText does that.
void NetworkPage::fillFromRecord(const NetParamRecord& record) {
    m_ui->ipModeCombo->setCurrentIndex(record.isStaticIp() ? IP_MODE_INDEX_STATIC
                                                           : IP_MODE_INDEX_DHCP);
    m_ui->staticIpEdit->setText(
        QString::fromStdString(velqor::FormatDottedQuad(record.staticIp())));
    m_ui->subnetMaskEdit->setText(
        QString::fromStdString(velqor::FormatDottedQuad(record.subnetMask())));
    m_ui->gatewayEdit->setText(QString::fromStdString(velqor::FormatDottedQuad(record.gateway())));
    // Called directly as well: a record with the same IP mode as the one shown before leaves the
    // index unchanged, so no signal comes.
    updateIpEditsEnabled();

    for (size_t k = 0; k < CONNECTION_COUNT; ++k) {
        const ConnectionEntry entry = record.connection(k);
        const EntryEdits& edits = m_entries[k];
        edits.localPort->setText(QString::number(entry.localPort));
        // The record holds the address as code page 936 bytes, which are decoded to UTF-8 for the
        // edit.
        edits.targetAddress->setText(
            QString::fromStdString(velqor::DecodeCp936(velqor::TargetAddressText(entry))));
        // As the edit holds it, so that an untouched text compares equal.
        m_recordAddressText[k] = edits.targetAddress->text();
        edits.targetPort->setText(QString::number(entry.targetPort));
    }

    // An item's index is the number it stands for: 8 selects the last item, while 9 or more has no
    // item and clears the selection.
    const int maxConnections = record.maxConnections();
    m_ui->maxConnectionsCombo->setCurrentIndex(
        maxConnections < MAX_CONNECTIONS_ITEMS ? maxConnections : -1);
    // Any stored mode other than WORK_MODE_SERVER shows as client.
    m_ui->workModeCombo->setCurrentIndex(record.workMode() == velqor::WORK_MODE_SERVER
                                             ? WORK_MODE_INDEX_SERVER
                                             : WORK_MODE_INDEX_CLIENT);
}

void NetworkPage::setValuesEnabled(bool enabled) {
    m_valuesEnabled = enabled;
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        edit->setEnabled(enabled);
    for (QComboBox* combo : findChildren<QComboBox*>())
        combo->setEnabled(enabled);
    updateIpEditsEnabled();
}

void NetworkPage::updateIpEditsEnabled() {
    const bool enabled = m_valuesEnabled && m_ui->ipModeCombo->currentIndex() != IP_MODE_INDEX_DHCP;
    for (QLineEdit* edit : {m_ui->staticIpEdit, m_ui->subnetMaskEdit, m_ui->gatewayEdit})
        edit->setEnabled(enabled);
}

void NetworkPage::onIpModeChanged() {
    updateIpEditsEnabled();
}

std::optional<InputRefusal> NetworkPage::entryToRecord(size_t k, ConnectionEntry& entry) const {
    const EntryEdits& edits = m_entries[k];

    const QString address = edits.targetAddress->text();
    // Bytes as the module sent them need not survive a decode and re-encode.
    if (!(m_recordAddressText[k] && *m_recordAddressText[k] == address)) {
        const auto bytes = velqor::ops::TypedTargetAddress(Utf8(address));
        if (!bytes)
            return InputRefusal{edits.targetAddress,
                                InfoLine(tr("不合格的目标地址: %1!!!").arg(edits.group)),
                                velqor::ops::TARGET_ADDRESS_RULE};
        (void)velqor::SetTargetAddressText(entry, *bytes); // TargetAddressBytes checked the size
    }

    const auto localPort =
        velqor::ops::TypedWholeNumber(Utf8(edits.localPort->text()), velqor::ops::PORT_RULE);
    if (!localPort)
        return PortRefusal(edits.localPort, edits.group, tr("本地端口"));
    const auto targetPort =
        velqor::ops::TypedWholeNumber(Utf8(edits.targetPort->text()), velqor::ops::PORT_RULE);
    if (!targetPort)
        return PortRefusal(edits.targetPort, edits.group, tr("目标端口"));
    entry.localPort = static_cast<uint16_t>(*localPort);
    entry.targetPort = static_cast<uint16_t>(*targetPort);
    return std::nullopt;
}

std::optional<InputRefusal> NetworkPage::pageToRecord(NetParamRecord& record) const {
    NetParamRecord next = record;

    struct AddressField {
        QLineEdit* edit;
        QString refusal;
        void (NetParamRecord::*store)(uint32_t);
    };
    const AddressField addresses[] = {
        {m_ui->staticIpEdit, tr("不合格的静态IP地址格式!!!"), &NetParamRecord::setStaticIp},
        {m_ui->subnetMaskEdit, tr("不合格的子网掩码格式!!!"), &NetParamRecord::setSubnetMask},
        {m_ui->gatewayEdit, tr("不合格的网关地址格式!!!"), &NetParamRecord::setGateway},
    };
    // Read whether enabled or not: a module switched to DHCP keeps them for later.
    for (const AddressField& field : addresses) {
        const auto value = velqor::ops::TypedAddress(Utf8(field.edit->text()));
        if (!value)
            return InputRefusal{field.edit, InfoLine(field.refusal), velqor::ops::ADDRESS_RULE};
        (next.*field.store)(*value);
    }
    next.setIpMode(m_ui->ipModeCombo->currentIndex() == IP_MODE_INDEX_DHCP
                       ? velqor::IP_MODE_DHCP
                       : velqor::IP_MODE_STATIC);

    for (size_t k = 0; k < CONNECTION_COUNT; ++k) {
        ConnectionEntry entry = next.connection(k);
        if (auto refusal = entryToRecord(k, entry))
            return refusal;
        next.setConnection(k, entry);
    }
    next.setWorkMode(m_ui->workModeCombo->currentIndex() == WORK_MODE_INDEX_SERVER
                         ? velqor::WORK_MODE_SERVER
                         : velqor::WORK_MODE_CLIENT);
    // No selection (-1) goes out as 0xFF.
    next.setMaxConnections(static_cast<uint8_t>(m_ui->maxConnectionsCombo->currentIndex()));

    record = next;
    return std::nullopt;
}

// Call this once the page's values are in the held record. The typed addresses then have bytes
// there, and the next write keeps those bytes while the texts stay the same.
void NetworkPage::rememberAddressTexts() {
    for (size_t k = 0; k < CONNECTION_COUNT; ++k)
        m_recordAddressText[k] = m_entries[k].targetAddress->text();
}

QLineEdit* NetworkPage::editOf(const std::string& field) const {
    if (field == "subnetMask")
        return m_ui->subnetMaskEdit;
    if (field == "gateway")
        return m_ui->gatewayEdit;
    if (field == "mac")
        return m_ui->macEdit;
    if (field == "connections[0].localPort")
        return m_ui->modbusTcpLocalPortEdit;
    return m_ui->staticIpEdit;
}

void NetworkPage::readReaddressed() {
    m_host.chosen().netRecordFrom.reset();
    read();
}

void NetworkPage::read() {
    const ChosenModule& state = m_host.chosen();
    if (!state.moduleChosen())
        return;
    // Copied into the callback, so that readEnded can tell an answer for an earlier choice from
    // one for the current module.
    const velqor::Mac mac = state.selectedDeviceMac;
    // A read of a module chosen before is no longer the page's business.
    m_read = std::make_unique<velqor::ops::ReadOp>(
        m_host.exchange(), Part::Net, mac,
        [this, mac](const velqor::ops::Outcome& outcome, const velqor::ops::PartValues& values) {
            readEnded(mac, outcome, values);
        });
    m_read->start();
}

void NetworkPage::readEnded(const velqor::Mac& mac, const velqor::ops::Outcome& outcome,
                            const velqor::ops::PartValues& values) {
    ChosenModule& state = m_host.chosen();
    if (mac != state.selectedDeviceMac)
        return;
    InfoArea& info = m_host.info();
    if (outcome.done()) {
        state.netParamRecord = values.record;
        state.netRecordFrom = mac;
        fillFromRecord(state.netParamRecord);
        setValuesEnabled(true);
        info.append(InfoLine(tr("读取网络参数成功！")));
    } else {
        state.sharedMac = state.sharedMac || outcome.failure == velqor::ops::Failure::SharedMac;
        info.append(InfoLine(ReadFailedLine(Part::Net, outcome)));
    }
    info.refresh();
}

void NetworkPage::onConfigureClicked() {
    if (RefuseUnlessChosenModuleWritable(m_host))
        return;
    ChosenModule& state = m_host.chosen();
    // The record carries bytes the page does not show: they must be this module's.
    if (!state.netRecordIsChosenModules()) {
        ReportRefusal({nullptr, InfoLine(tr("请先读取所选设备的网络参数（双击设备列表中的设备）"))},
                      m_host.info());
        return;
    }
    NetParamRecord next = state.netParamRecord;
    if (const auto refusal = pageToRecord(next)) {
        ReportRefusal(*refusal, m_host.info());
        return;
    }
    const velqor::ops::Findings findings = velqor::ops::CheckNetRecord(
        next, state.selectedDeviceMac, [this](uint32_t address, const velqor::Mac& self) {
            return m_host.listedModuleAt(address, self);
        });
    // Refusals come first: the first one names what to correct.
    for (const velqor::ops::Finding& finding : findings) {
        if (finding.severity() == velqor::ops::Severity::Refuse) {
            ReportRefusal({editOf(finding.field), InfoLine(FindingText(finding, next))},
                          m_host.info());
            return;
        }
        if (!m_host.confirm(FindingText(finding, next))) {
            ReportCancelled(m_host.info());
            return;
        }
    }
    state.netParamRecord = next;
    rememberAddressTexts();

    const velqor::Mac mac = state.selectedDeviceMac;
    velqor::ops::PartValues wanted;
    wanted.record = next;
    m_write = std::make_unique<velqor::ops::WriteOp>(
        m_host.exchange(), Part::Net, mac, std::move(wanted),
        [this, mac](const velqor::ops::WriteResult& result) { writeEnded(mac, result); });
    InfoArea& info = m_host.info();
    info.clear();
    info.append(InfoLine(tr("设置参数... ")));
    m_write->start();
    info.refresh();
}

void NetworkPage::writeEnded(const velqor::Mac& mac, const velqor::ops::WriteResult& result) {
    using velqor::ops::Failure;
    const velqor::ops::Outcome& outcome = result.outcome;
    ChosenModule& state = m_host.chosen();
    const bool chosen = state.moduleChosen() && state.selectedDeviceMac == mac;
    const bool readBack = result.readBackTrusted();
    if (chosen && readBack) {
        state.netParamRecord = result.readBack.record;
        state.netRecordFrom = mac;
        if (!outcome.done())
            fillFromRecord(state.netParamRecord);
    }
    if (chosen && outcome.failure == Failure::SharedMac)
        state.sharedMac = true;
    InfoArea& info = m_host.info();
    info.append(InfoLine(WriteEndedLine(Part::Net, outcome)));
    info.refresh();
    // On DHCP it answers where it was heard: the list keeps that.
    if (outcome.done() && readBack)
        if (const auto at = velqor::ops::AnswersAt(result.readBack.record))
            m_host.moduleMoved(mac, *at);
    if (outcome.failure == Failure::Refused)
        m_host.warnWriteRefused();
}

void NetworkPage::onFactoryResetClicked() {
    if (RefuseWithoutChosenModule(m_host))
        return;
    ChosenModule& state = m_host.chosen();
    // Dereferencing state.chosen for the label relies on the guard at the top of the method.
    if (!m_host.confirm(
            tr("确定要将此设备恢复出厂设置吗？\n\n%1").arg(ModuleLabel(*state.chosen)))) {
        ReportCancelled(m_host.info());
        return;
    }
    InfoArea& info = m_host.info();
    info.clear();
    info.append(InfoLine(tr("恢复出厂设置...")));
    // Nothing read before the reset may be written back after it.
    state.forgetValues();
    // Read after forgetValues, which must therefore leave the selection in place.
    const velqor::Mac mac = state.selectedDeviceMac;
    // A reset has no reply of its own: the module answering a search confirms it.
    m_reset = std::make_unique<velqor::ops::FactoryResetOp>(
        m_host.exchange(), mac, CONFIRM_WITHIN,
        [this, mac](const velqor::ops::Outcome& outcome,
                    const std::optional<velqor::DeviceEntry>& heard) {
            resetEnded(mac, outcome, heard);
        });
    m_reset->start();
    info.refresh();
}

// Without an entry heard from the module there is no new address to pass on, so only the log line
// is written.
void NetworkPage::resetEnded(const velqor::Mac& mac, const velqor::ops::Outcome& outcome,
                             const std::optional<velqor::DeviceEntry>& heard) {
    InfoArea& info = m_host.info();
    info.append(InfoLine(FactoryResetLine(outcome)));
    info.refresh();
    if (!outcome.done() || !heard)
        return;
    // At its factory address now: the row follows, and the pages read it afresh.
    m_host.moduleAnswersAs(mac, *heard);
    // Skipped when the user has moved on, as the pages then belong to another module.
    if (m_host.chosen().selectedDeviceMac == mac)
        m_host.readChosenModuleAgain();
}

void NetworkPage::onWriteMacClicked() {
    if (RefuseWithoutChosenModule(m_host))
        return;
    const auto newMac = velqor::ops::TypedMac(Utf8(m_ui->macEdit->text()));
    if (!newMac) {
        ReportRefusal(
            {m_ui->macEdit, InfoLine(tr("不合格的MAC地址格式!!!")), velqor::ops::MAC_RULE},
            m_host.info());
        return;
    }
    if (const velqor::ops::Findings findings = velqor::ops::CheckNewMac(*newMac);
        !findings.empty()) {
        ReportRefusal({m_ui->macEdit, InfoLine(FindingText(findings.front()))}, m_host.info());
        return;
    }
    const ChosenModule& state = m_host.chosen();
    if (!m_host.confirm(tr("确定要把此设备的MAC地址改为 %1 吗？\n\n%2")
                            .arg(QString::fromStdString(velqor::MacDashedText(*newMac)),
                                 ModuleLabel(*state.chosen)))) {
        ReportCancelled(m_host.info());
        return;
    }
    InfoArea& info = m_host.info();
    info.clear();
    info.append(InfoLine(tr("写入MAC地址...")));
    const velqor::Mac oldMac = state.selectedDeviceMac;
    velqor::ops::WriteMacOptions options;
    options.confirmWithin = CONFIRM_WITHIN;
    options.listed = m_host.listedModules();
    // Confirmed once exactly one module answers a search under the new MAC.
    m_macWrite = std::make_unique<velqor::ops::WriteMacOp>(
        m_host.exchange(), oldMac, *newMac, std::move(options),
        [this, oldMac](const velqor::ops::Outcome& outcome,
                       const std::optional<velqor::DeviceEntry>& heard) {
            macWriteEnded(oldMac, outcome, heard);
        });
    m_macWrite->start();
    info.refresh();
}

void NetworkPage::macWriteEnded(const velqor::Mac& oldMac, const velqor::ops::Outcome& outcome,
                                const std::optional<velqor::DeviceEntry>& heard) {
    InfoArea& info = m_host.info();
    // Written, whether or not another module answers with the same MAC too.
    if (heard && (outcome.done() || outcome.failure == velqor::ops::Failure::NewMacTwice)) {
        takeNewMac(oldMac, *heard);
        // takeNewMac has already switched the selection, so the comparison is with the new MAC.
        // The flag makes onConfigureClicked refuse, as a write could not be aimed at one of the
        // two modules.
        if (!outcome.done() && m_host.chosen().selectedDeviceMac == heard->mac)
            m_host.chosen().sharedMac = true;
    }
    info.append(InfoLine(WriteMacLine(outcome, heard)));
    info.refresh();
}

// Carries a module over to its new MAC. If another module is chosen, only the host hears of it,
// and the held values and the MAC edit stay with the current choice.
void NetworkPage::takeNewMac(const velqor::Mac& oldMac, const velqor::DeviceEntry& module) {
    ChosenModule& state = m_host.chosen();
    if (state.selectedDeviceMac != oldMac) {
        m_host.moduleAnswersAs(oldMac, module);
        return;
    }
    // The same module under a new name: what was read from it stays its own.
    if (state.netRecordFrom == oldMac)
        state.netRecordFrom = module.mac;
    // Each owner mark moves only if it named the old MAC. Left behind, it would no longer match
    // the chosen module, and its values would have to be read again.
    if (state.deviceParamsFrom == oldMac)
        state.deviceParamsFrom = module.mac;
    // The selection changes before the host is told, so the host handles the row with the new MAC
    // already chosen.
    state.choose(module);
    setMacText(QString::fromStdString(velqor::MacDashedText(module.mac)));
    m_host.moduleAnswersAs(oldMac, module);
}

// Needs no record read beforehand and changes none: the operation gets the module's MAC, its
// listed address and a default query.
void NetworkPage::onModbusCheckClicked() {
    if (RefuseWithoutChosenModule(m_host))
        return;
    const ChosenModule& state = m_host.chosen();
    const velqor::Mac mac = state.selectedDeviceMac;
    InfoArea& info = m_host.info();
    info.clear();
    info.append(InfoLine(tr("检测Modbus-TCP...")));
    // Where the module says it listens, read afresh: not what the page shows,
    // which may be typed and not written yet. A check clicked again replaces
    // the one under way.
    m_modbusCheck = std::make_unique<velqor::ops::ModbusCheckOp>(
        m_host.exchange(), m_host.modbusRunner(), mac, velqor::ops::ModbusQuery{},
        state.chosen->address, [this, mac](const velqor::ops::ModbusCheckResult& result) {
            modbusCheckEnded(mac, result);
        });
    m_modbusCheck->start();
    info.refresh();
}

// The result is not compared with the current choice: it goes to the host with its MAC, so it
// stays tied to the module that was checked.
void NetworkPage::modbusCheckEnded(const velqor::Mac& mac,
                                   const velqor::ops::ModbusCheckResult& result) {
    InfoArea& info = m_host.info();
    info.append(InfoLine(ModbusCheckLine(result)));
    info.refresh();
    m_host.modbusChecked(mac, result);
}
