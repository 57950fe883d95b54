#include "NetworkPage.h"

#include "ui_NetworkPage.h"

#include "ConfigExchange.h"
#include "Mac.h"
#include "Text936.h"
#include "TextParsers.h"
#include "ValueChecks.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using velqor::CONNECTION_COUNT;
using velqor::ConnectionEntry;
using velqor::NetParamRecord;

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
    return {edit, InfoLine(NetworkPage::tr("不合格的端口号: %1 %2!!!").arg(group, field))};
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

    connect(m_ui->configureButton, &QPushButton::clicked, this, [this] { onConfigureClicked(); });
    connect(m_ui->factoryResetButton, &QPushButton::clicked, this,
            [this] { onFactoryResetClicked(); });
    connect(m_ui->writeMacButton, &QPushButton::clicked, this, [this] { onWriteMacClicked(); });
    connect(m_ui->ipModeCombo, &QComboBox::currentIndexChanged, this,
            [this] { onIpModeChanged(); });
}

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
    for (QLineEdit* edit : {m_ui->staticIpEdit, m_ui->subnetMaskEdit, m_ui->gatewayEdit})
        edit->setEnabled(true);
    m_ui->ipModeCombo->setCurrentIndex(IP_MODE_INDEX_STATIC);
    // Typed, not read: these texts have no bytes in the record.
    m_recordAddressText.fill(std::nullopt);
}

void NetworkPage::setMacText(const QString& dashed) {
    m_ui->macEdit->setText(dashed);
}

QString NetworkPage::macText() const {
    return m_ui->macEdit->text();
}

void NetworkPage::fillFromRecord(const NetParamRecord& record) {
    m_ui->ipModeCombo->setCurrentIndex(record.isStaticIp() ? IP_MODE_INDEX_STATIC
                                                           : IP_MODE_INDEX_DHCP);
    m_ui->staticIpEdit->setText(
        QString::fromStdString(velqor::FormatDottedQuad(record.staticIp())));
    m_ui->subnetMaskEdit->setText(
        QString::fromStdString(velqor::FormatDottedQuad(record.subnetMask())));
    m_ui->gatewayEdit->setText(QString::fromStdString(velqor::FormatDottedQuad(record.gateway())));
    updateIpEditsEnabled();

    for (size_t k = 0; k < CONNECTION_COUNT; ++k) {
        const ConnectionEntry entry = record.connection(k);
        const EntryEdits& edits = m_entries[k];
        edits.localPort->setText(QString::number(entry.localPort));
        edits.targetAddress->setText(
            QString::fromStdString(velqor::DecodeCp936(velqor::TargetAddressText(entry))));
        // As the edit holds it, so that an untouched text compares equal.
        m_recordAddressText[k] = edits.targetAddress->text();
        edits.targetPort->setText(QString::number(entry.targetPort));
    }

    const int maxConnections = record.maxConnections();
    m_ui->maxConnectionsCombo->setCurrentIndex(
        maxConnections < MAX_CONNECTIONS_ITEMS ? maxConnections : -1);
    m_ui->workModeCombo->setCurrentIndex(record.workMode() == velqor::WORK_MODE_SERVER
                                             ? WORK_MODE_INDEX_SERVER
                                             : WORK_MODE_INDEX_CLIENT);
}

void NetworkPage::updateIpEditsEnabled() {
    const bool enabled = m_ui->ipModeCombo->currentIndex() != IP_MODE_INDEX_DHCP;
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
        const auto bytes = velqor::TargetAddressBytes(Utf8(address));
        if (!bytes)
            return InputRefusal{edits.targetAddress,
                                InfoLine(tr("不合格的目标地址: %1!!!").arg(edits.group))};
        (void)velqor::SetTargetAddressText(entry, *bytes); // TargetAddressBytes checked the size
    }

    const auto localPort = velqor::ParseStrictPort(Utf8(edits.localPort->text()));
    if (!localPort)
        return PortRefusal(edits.localPort, edits.group, tr("本地端口"));
    const auto targetPort = velqor::ParseStrictPort(Utf8(edits.targetPort->text()));
    if (!targetPort)
        return PortRefusal(edits.targetPort, edits.group, tr("目标端口"));
    entry.localPort = *localPort;
    entry.targetPort = *targetPort;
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
        const auto value = velqor::ParseStrictDottedQuad(Utf8(field.edit->text()));
        if (!value)
            return InputRefusal{field.edit, InfoLine(field.refusal)};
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

void NetworkPage::rememberAddressTexts() {
    for (size_t k = 0; k < CONNECTION_COUNT; ++k)
        m_recordAddressText[k] = m_entries[k].targetAddress->text();
}

std::optional<InputRefusal> NetworkPage::unusableAddresses(const NetParamRecord& record) const {
    // The addresses only matter to a module that uses them.
    if (!record.isStaticIp())
        return std::nullopt;
    if (!velqor::IsUsableStaticIp(record.staticIp()))
        return InputRefusal{
            m_ui->staticIpEdit,
            InfoLine(tr("不合格的静态IP地址: 不能是0.0.0.0、广播、组播或回环地址!!!"))};
    if (!velqor::IsContiguousMask(record.subnetMask()))
        return InputRefusal{m_ui->subnetMaskEdit,
                            InfoLine(tr("不合格的子网掩码: 掩码中的1必须连续!!!"))};
    return std::nullopt;
}

void NetworkPage::onConfigureClicked() {
    if (RefuseWithoutChosenModule(m_host))
        return;
    velqor::exchange::ModuleState& state = m_host.exchange().state();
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
    if (const auto refusal = unusableAddresses(next)) {
        ReportRefusal(*refusal, m_host.info());
        return;
    }
    if (next.isStaticIp() &&
        !velqor::IsInSubnet(next.gateway(), next.staticIp(), next.subnetMask()) &&
        !m_host.confirm(tr("网关地址 %1 不在静态IP %2（子网掩码 %3）的子网内。\n"
                           "仍要写入吗？")
                            .arg(m_ui->gatewayEdit->text().trimmed(),
                                 m_ui->staticIpEdit->text().trimmed(),
                                 m_ui->subnetMaskEdit->text().trimmed()))) {
        ReportCancelled(m_host.info());
        return;
    }
    if (next.isStaticIp()) {
        const auto holder = m_host.listedModuleAt(next.staticIp(), state.selectedDeviceMac);
        if (holder &&
            !m_host.confirm(tr("静态IP %1 已被列表中的另一个设备使用：\n%2\n"
                               "两个设备用同一个IP会互相干扰。仍要写入吗？")
                                .arg(m_ui->staticIpEdit->text().trimmed(), ModuleLabel(*holder)))) {
            ReportCancelled(m_host.info());
            return;
        }
    }
    state.netParamRecord = next;
    rememberAddressTexts();

    m_host.exchange().writeNetRecord(state.selectedDeviceMac, state.netParamRecord);
    InfoArea& info = m_host.info();
    info.clear();
    info.append(InfoLine(tr("设置参数... ")));
    info.refresh();
}

void NetworkPage::onFactoryResetClicked() {
    if (RefuseWithoutChosenModule(m_host))
        return;
    velqor::exchange::ModuleState& state = m_host.exchange().state();
    if (!m_host.confirm(
            tr("确定要将此设备恢复出厂设置吗？\n\n%1").arg(ModuleLabel(*state.chosen)))) {
        ReportCancelled(m_host.info());
        return;
    }
    InfoArea& info = m_host.info();
    info.clear();
    info.append(InfoLine(tr("恢复出厂设置...")));
    m_host.exchange().factoryReset(state.selectedDeviceMac);
    // A reset has no reply of its own: the module answering a search confirms it.
    m_resetWait = m_host.exchange().awaitModule(state.selectedDeviceMac, CONFIRM_WITHIN);
    info.refresh();
}

void NetworkPage::onWriteMacClicked() {
    if (RefuseWithoutChosenModule(m_host))
        return;
    const auto newMac = velqor::ParseMacText(Utf8(m_ui->macEdit->text()));
    if (!newMac) {
        ReportRefusal({m_ui->macEdit, InfoLine(tr("不合格的MAC地址格式!!!"))}, m_host.info());
        return;
    }
    if (!velqor::IsUsableModuleMac(*newMac)) {
        ReportRefusal(
            {m_ui->macEdit, InfoLine(tr("不合格的MAC地址: 不能是全零、广播或组播地址!!!"))},
            m_host.info());
        return;
    }
    velqor::exchange::ModuleState& state = m_host.exchange().state();
    if (!m_host.confirm(tr("确定要把此设备的MAC地址改为 %1 吗？\n\n%2")
                            .arg(QString::fromStdString(velqor::MacDashedText(*newMac)),
                                 ModuleLabel(*state.chosen)))) {
        ReportCancelled(m_host.info());
        return;
    }
    InfoArea& info = m_host.info();
    info.clear();
    info.append(InfoLine(tr("写入MAC地址...")));
    m_host.exchange().writeMac(state.selectedDeviceMac, *newMac);
    // Confirmed once the module answers a search under its new MAC.
    m_macWait = MacWait{m_host.exchange().awaitModule(*newMac, CONFIRM_WITHIN),
                        state.selectedDeviceMac, *newMac, false};
    info.refresh();
}

void NetworkPage::onRequestEnded(const velqor::exchange::RequestOutcome& outcome) {
    using velqor::exchange::RequestKind;
    velqor::exchange::ModuleState& state = m_host.exchange().state();
    InfoArea& info = m_host.info();
    switch (outcome.kind) {
    case RequestKind::ReadNet:
        // A read of a module chosen before is no longer the page's business.
        if (outcome.mac != state.selectedDeviceMac)
            return;
        if (outcome.reply) {
            fillFromRecord(state.netParamRecord);
            info.append(InfoLine(tr("读取网络参数成功！")));
        } else {
            info.append(InfoLine(tr("读取网络参数失败：设备无应答")));
        }
        break;
    case RequestKind::WriteNet:
        if (!outcome.reply) {
            info.append(InfoLine(tr("下载网络参数失败：设备无应答")));
        } else if (std::get<velqor::WriteNetResult>(*outcome.reply).status == 1) {
            info.append(InfoLine(tr("下载网络参数成功！")));
        } else {
            info.append(InfoLine(tr("下载网络参数失败！")));
            info.refresh();
            m_host.warnWriteRefused();
        }
        break;
    case RequestKind::AwaitModule:
        if (outcome.id == m_resetWait) {
            m_resetWait.reset();
            info.append(InfoLine(outcome.reply ? tr("恢复出厂设置成功，设备已应答搜索")
                                               : tr("恢复出厂设置未确认：设备未应答搜索")));
        } else if (m_macWait && outcome.id == m_macWait->id) {
            const MacWait wait = *std::exchange(m_macWait, std::nullopt);
            if (outcome.reply) {
                takeNewMac(wait.oldMac, std::get<velqor::DeviceEntry>(*outcome.reply));
                info.append(InfoLine(tr("写入MAC地址成功，设备以新MAC地址应答")));
            } else {
                info.append(InfoLine(wait.oldMacHeard ? tr("写入MAC地址失败：设备仍使用原MAC地址")
                                                      : tr("写入MAC地址未确认：设备未应答搜索")));
            }
        } else {
            return;
        }
        break;
    default:
        return;
    }
    info.refresh();
}

void NetworkPage::onUnansweredReply(const velqor::Reply& reply) {
    const auto* entry = std::get_if<velqor::DeviceEntry>(&reply);
    if (entry && m_macWait && entry->mac == m_macWait->oldMac)
        m_macWait->oldMacHeard = true;
}

void NetworkPage::takeNewMac(const velqor::Mac& oldMac, const velqor::DeviceEntry& module) {
    velqor::exchange::ModuleState& state = m_host.exchange().state();
    if (state.selectedDeviceMac != oldMac)
        return;
    // The same module under a new name: what was read from it stays its own.
    if (state.netRecordFrom == oldMac)
        state.netRecordFrom = module.mac;
    if (state.deviceParamsFrom == oldMac)
        state.deviceParamsFrom = module.mac;
    state.choose(module);
    setMacText(QString::fromStdString(velqor::MacDashedText(module.mac)));
    m_host.moduleMacChanged(oldMac, module);
}
