/*
 * Carries the network record between the window's state and the page's controls, and broadcasts
 * the write, factory reset and MAC commands. FillPageFromRecord brings a record in; OnConfigure
 * takes the page back through PageToRecord, which stops at the first bad value before a frame is
 * sent. m_recordAddressText links the two directions: it tells which target address texts already
 * have their bytes in the record. The button handlers do nothing while there is no MainDialog.
 */
#include "CSettingF.h"

#include "CDrovak_SetupDlg.h"
#include "MainDialog.h"
#include "ui_Dialog137.h"

#include "protocol/Mac.h"
#include "protocol/ModuleCommands.h"
#include "protocol/Text936.h"
#include "protocol/TextParsers.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using velqor::CONNECTION_COUNT;
using velqor::ConnectionEntry;
using velqor::NetParamRecord;

namespace {

// These are item positions in the form's combo boxes; reordering the items there without changing
// these would swap the modes shown and written.
constexpr int IP_MODE_INDEX_STATIC = 0;
constexpr int IP_MODE_INDEX_DHCP = 1;
constexpr int WORK_MODE_INDEX_SERVER = 0;
constexpr int WORK_MODE_INDEX_CLIENT = 1;
// Item n stands for n connections, so index and count are used interchangeably.
constexpr int MAX_CONNECTIONS_ITEMS = 9; // "0" to "8"

std::string Utf8(const QString& text) {
    return text.toStdString();
}

InputRefusal PortRefusal(QLineEdit* edit, const QString& group, const char* field) {
    return {edit, "不合格的端口号: " + Utf8(group) + " " + field + "!!!\r\n"};
}

} // namespace

CSettingF::CSettingF(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::Dialog137>()) {
    setObjectName(QStringLiteral("page137"));
    m_ui->setupUi(this);

    // Position k here is connection k of the record, so the order decides which edits a connection
    // uses. The pointers exist only after setupUi, and the titles are copied once, for use in
    // refusals.
    m_entries = {{
        {m_ui->edit1014, m_ui->edit1015, m_ui->edit1016, m_ui->groupModbusTcp->title()},
        {m_ui->edit1056, m_ui->edit1057, m_ui->edit1058, m_ui->groupServer2->title()},
        {m_ui->edit1026, m_ui->edit1027, m_ui->edit1028, m_ui->groupServer3->title()},
        {m_ui->edit1029, m_ui->edit1032, m_ui->edit1033, m_ui->groupServer4->title()},
        {m_ui->edit1034, m_ui->edit1035, m_ui->edit1036, m_ui->groupServer5->title()},
        {m_ui->edit1037, m_ui->edit1038, m_ui->edit1039, m_ui->groupServer6->title()},
        {m_ui->edit1040, m_ui->edit1041, m_ui->edit1042, m_ui->groupServer7->title()},
        {m_ui->edit1043, m_ui->edit1044, m_ui->edit1045, m_ui->groupServer8->title()},
    }};

    connect(m_ui->button1024, &QPushButton::clicked, this, [this] { OnConfigure(); });
    connect(m_ui->button1025, &QPushButton::clicked, this, [this] { OnLoadDefaults(); });
    connect(m_ui->button1031, &QPushButton::clicked, this, [this] { OnWriteMac(); });
    // This signal also fires when code changes the index, not just for the user, but stays silent
    // when the index is set to what it already was.
    connect(m_ui->combo1021, &QComboBox::currentIndexChanged, this, [this] { OnIpModeChange(); });
}

CSettingF::~CSettingF() = default;

void CSettingF::FillDefaults() {
    m_ui->edit1020->setText(QStringLiteral("192.168.0.9"));
    m_ui->edit1018->setText(QStringLiteral("255.255.255.0"));
    m_ui->edit1019->setText(QStringLiteral("192.168.0.1"));
    // Connection 0 gets port 2000, connection 7 gets 2007; the target ports below follow the same
    // count.
    for (size_t k = 0; k < CONNECTION_COUNT; ++k)
        m_entries[k].localPort->setText(QString::number(2000 + k));
    for (size_t k = 0; k < CONNECTION_COUNT; ++k)
        m_entries[k].targetPort->setText(QString::number(2000 + k));
    for (const EntryEdits& entry : m_entries)
        entry.targetAddress->setText(QStringLiteral("192.168.0.166"));
    m_ui->combo1046->setCurrentIndex(8);
    m_ui->edit1030->setText(QStringLiteral("0A-1B-2C-00-00-00"));
    // Enabled directly, because setting the static mode below gives no signal if it was chosen
    // already.
    for (QLineEdit* edit : {m_ui->edit1020, m_ui->edit1018, m_ui->edit1019})
        edit->setEnabled(true);
    m_ui->combo1021->setCurrentIndex(IP_MODE_INDEX_STATIC);
    // Typed, not read: these texts have no bytes in the record.
    m_recordAddressText.fill(std::nullopt);
}

void CSettingF::SetDeviceMacText(const QString& dashed) {
    m_ui->edit1030->setText(dashed);
}

QString CSettingF::DeviceMacText() const {
    return m_ui->edit1030->text();
}

// Loads the whole page from a record and notes each target address text, so that PageToRecord can
// later tell an untouched one from a typed one.
void CSettingF::FillPageFromRecord(const NetParamRecord& record) {
    m_ui->combo1021->setCurrentIndex(record.isStaticIp() ? IP_MODE_INDEX_STATIC
                                                         : IP_MODE_INDEX_DHCP);
    m_ui->edit1020->setText(QString::fromStdString(velqor::FormatDottedQuad(record.staticIp())));
    m_ui->edit1018->setText(QString::fromStdString(velqor::FormatDottedQuad(record.subnetMask())));
    m_ui->edit1019->setText(QString::fromStdString(velqor::FormatDottedQuad(record.gateway())));
    // The combo box gives no signal when the mode stays the same, so the edits are brought into
    // line here.
    UpdateIpEditsEnabled();

    for (size_t k = 0; k < CONNECTION_COUNT; ++k) {
        const ConnectionEntry entry = record.connection(k);
        const EntryEdits& edits = m_entries[k];
        edits.localPort->setText(QString::number(entry.localPort));
        // The module's bytes are CP936 text, decoded to UTF-8 for the edit. Bytes that do not
        // decode cleanly could not be rebuilt from the text, which is why the text is remembered.
        edits.targetAddress->setText(
            QString::fromStdString(velqor::DecodeCp936(velqor::TargetAddressText(entry))));
        // As the edit holds it, so that an untouched text compares equal.
        m_recordAddressText[k] = edits.targetAddress->text();
        edits.targetPort->setText(QString::number(entry.targetPort));
    }

    const int maxConnections = record.maxConnections();
    // A count of 8 selects the last item; 9 or more has no item and clears the selection. 255 thus
    // shows as none, and none is written as 255 again.
    m_ui->combo1046->setCurrentIndex(maxConnections < MAX_CONNECTIONS_ITEMS ? maxConnections : -1);
    // Any mode other than server is shown as client, and PageToRecord writes it as client.
    m_ui->combo1070->setCurrentIndex(record.workMode() == velqor::WORK_MODE_SERVER
                                         ? WORK_MODE_INDEX_SERVER
                                         : WORK_MODE_INDEX_CLIENT);
}

void CSettingF::UpdateIpEditsEnabled() {
    // No selection counts as static here, as it does in PageToRecord.
    const bool enabled = m_ui->combo1021->currentIndex() != IP_MODE_INDEX_DHCP;
    for (QLineEdit* edit : {m_ui->edit1020, m_ui->edit1018, m_ui->edit1019})
        edit->setEnabled(enabled);
}

void CSettingF::OnIpModeChange() {
    UpdateIpEditsEnabled();
}

// entry arrives with the record's current values, and an address left alone keeps its bytes there.
// A port refusal may come after the address was changed, so the caller must pass a copy and drop
// it on refusal.
std::optional<InputRefusal> CSettingF::EntryToRecord(size_t k, ConnectionEntry& entry) const {
    const EntryEdits& edits = m_entries[k];

    const QString address = edits.targetAddress->text();
    // Bytes as the module sent them need not survive a decode and re-encode.
    if (!(m_recordAddressText[k] && *m_recordAddressText[k] == address)) {
        // The conversion can fail, so the entry is touched only once there are bytes to store.
        const auto bytes = velqor::TargetAddressBytes(Utf8(address));
        if (!bytes)
            return InputRefusal{edits.targetAddress,
                                "不合格的目标地址: " + Utf8(edits.group) + "!!!\r\n"};
        (void)velqor::SetTargetAddressText(entry, *bytes); // TargetAddressBytes checked the size
    }

    // Both ports must parse before either is stored.
    const auto localPort = velqor::ParseStrictPort(Utf8(edits.localPort->text()));
    if (!localPort)
        return PortRefusal(edits.localPort, edits.group, "本地端口");
    const auto targetPort = velqor::ParseStrictPort(Utf8(edits.targetPort->text()));
    if (!targetPort)
        return PortRefusal(edits.targetPort, edits.group, "目标端口");
    entry.localPort = *localPort;
    entry.targetPort = *targetPort;
    return std::nullopt;
}

// Works on a copy and assigns it at the very end: a bad port in the last connection leaves the
// record exactly as it was. The order of the checks, addresses first and then connection by
// connection, decides which mistake is reported.
std::optional<InputRefusal> CSettingF::PageToRecord(NetParamRecord& record) const {
    NetParamRecord next = record;

    struct AddressField {
        QLineEdit* edit;
        const char* refusal;
        void (NetParamRecord::*store)(uint32_t);
    };
    // Each row ties an edit to its refusal text and to the setter that stores it, so one loop
    // serves all three.
    const AddressField addresses[] = {
        {m_ui->edit1020, "不合格的静态IP地址格式!!!\r\n", &NetParamRecord::setStaticIp},
        {m_ui->edit1018, "不合格的子网掩码格式!!!\r\n", &NetParamRecord::setSubnetMask},
        {m_ui->edit1019, "不合格的网关地址格式!!!\r\n", &NetParamRecord::setGateway},
    };
    // Read whether enabled or not: a module switched to DHCP keeps them for later.
    for (const AddressField& field : addresses) {
        const auto value = velqor::ParseStrictDottedQuad(Utf8(field.edit->text()));
        if (!value)
            return InputRefusal{field.edit, field.refusal};
        (next.*field.store)(*value);
    }
    next.setIpMode(m_ui->combo1021->currentIndex() == IP_MODE_INDEX_DHCP ? velqor::IP_MODE_DHCP
                                                                         : velqor::IP_MODE_STATIC);

    for (size_t k = 0; k < CONNECTION_COUNT; ++k) {
        // Starting from the stored connection keeps the address bytes that EntryToRecord leaves
        // alone.
        ConnectionEntry entry = next.connection(k);
        if (auto refusal = EntryToRecord(k, entry))
            return refusal;
        next.setConnection(k, entry);
    }
    next.setWorkMode(m_ui->combo1070->currentIndex() == WORK_MODE_INDEX_SERVER
                         ? velqor::WORK_MODE_SERVER
                         : velqor::WORK_MODE_CLIENT);
    // No selection (-1) goes out as 0xFF.
    next.setMaxConnections(static_cast<uint8_t>(m_ui->combo1046->currentIndex()));

    record = next;
    return std::nullopt;
}

// Call only after PageToRecord succeeded. Remembering a refused text would tie it to bytes it does
// not stand for, and the next write would send those without checking the text.
void CSettingF::RememberAddressTexts() {
    for (size_t k = 0; k < CONNECTION_COUNT; ++k)
        m_recordAddressText[k] = m_entries[k].targetAddress->text();
}

void CSettingF::OnConfigure() {
    if (!MainDialog)
        return;
    velqor::ConfigState& state = MainDialog->State();
    // On success this has already changed the window's own record, before the module has answered.
    if (const auto refusal = PageToRecord(state.netParamRecord)) {
        ReportRefusal(*refusal);
        return;
    }
    RememberAddressTexts();

    // The frame is broadcast, so the chosen module's MAC goes into the request.
    MainDialog->BroadcastFrame(
        velqor::EncodeWriteNetRequest(state.netParamRecord, state.selectedDeviceMac));
    InfoLog& log = MainDialog->Info();
    log.clear();
    log.append("设置参数... \r\n");
    log.refresh();
}

// Only sends the request; the controls and the record keep their values until something fills them
// again.
void CSettingF::OnLoadDefaults() {
    if (!MainDialog)
        return;
    const auto frame = velqor::EncodeFactoryResetRequest(MainDialog->State().selectedDeviceMac);
    InfoLog& log = MainDialog->Info();
    log.clear();
    log.append("恢复出厂设置...\r\n");
    MainDialog->BroadcastFrame(frame);
    log.refresh();
}

void CSettingF::OnWriteMac() {
    if (!MainDialog)
        return;
    InfoLog& log = MainDialog->Info();
    const auto newMac = velqor::ParseMacText(Utf8(m_ui->edit1030->text()));
    if (!newMac) {
        ReportRefusal({m_ui->edit1030, "不合格的MAC地址格式!!!\r\n"});
        return;
    }
    // The first MAC is the module's present one, the second the one it is to take. The window's
    // selected MAC is not changed here.
    const auto frame =
        velqor::EncodeWriteMacRequest(MainDialog->State().selectedDeviceMac, *newMac);
    log.clear();
    log.append("写入MAC地址...\r\n");
    MainDialog->BroadcastFrame(frame);
    log.refresh();
}
