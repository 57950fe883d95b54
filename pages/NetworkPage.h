#pragma once
// Tab page 0, "网络参数": shows the chosen module's network record, writes it
// back ("参数配置"), restores factory settings ("载入默认") and writes a new MAC
// ("写MAC") and checks that it answers Modbus-TCP ("检测Modbus"), each through
// its operation (ops/). Values live in the controls and
// in the chosen module's record; the page keeps only what it needs to send
// read-only texts back as read.

#include "InputRefusal.h"
#include "PageHost.h"

#include "ConfirmOps.h"
#include "ModbusCheckOp.h"
#include "NetParamRecord.h"
#include "PartOps.h"

#include <QString>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

namespace Ui {
class NetworkPage;
}
class QLineEdit;

class NetworkPage : public QWidget {
    Q_OBJECT
public:
    // The host must outlive the page.
    explicit NetworkPage(PageHost& host, QWidget* parent = nullptr);
    ~NetworkPage() override;

    // Start-up values of the page's controls; the record is not touched.
    void fillDefaults();
    // The chosen module's MAC in its dashed form, into the MAC edit.
    void setMacText(const QString& dashed);
    QString macText() const;
    // A read reply for the chosen module was taken into the record.
    void fillFromRecord(const velqor::NetParamRecord& record);
    // The address, mask and gateway edits are disabled while "DHCP/autoIP" is
    // chosen, and with every value control while they are off.
    void updateIpEditsEnabled();
    // The value controls take input: disabled until the chosen module's record
    // is read (the start-up values before it are shown, not any module's).
    void setValuesEnabled(bool enabled);
    // Reads the chosen module's network record; the information area says how it went.
    void read();
    // The chosen module was given another address elsewhere (a batch): the record
    // read before holds the old one, so it is read afresh, and not written back
    // meanwhile.
    void readReaddressed();

private:
    struct EntryEdits {
        QLineEdit* localPort = nullptr;
        QLineEdit* targetAddress = nullptr;
        QLineEdit* targetPort = nullptr;
        QString group; // the group box's title, which names the entry's fields
    };

    void onConfigureClicked();
    void onIpModeChanged();
    void onFactoryResetClicked();
    void onWriteMacClicked();
    void onModbusCheckClicked();

    void readEnded(const velqor::Mac& mac, const velqor::ops::Outcome& outcome,
                   const velqor::ops::PartValues& values);
    void writeEnded(const velqor::Mac& mac, const velqor::ops::WriteResult& result);
    void resetEnded(const velqor::Mac& mac, const velqor::ops::Outcome& outcome,
                    const std::optional<velqor::DeviceEntry>& heard);
    void macWriteEnded(const velqor::Mac& oldMac, const velqor::ops::Outcome& outcome,
                       const std::optional<velqor::DeviceEntry>& heard);
    void modbusCheckEnded(const velqor::Mac& mac, const velqor::ops::ModbusCheckResult& result);
    void takeNewMac(const velqor::Mac& oldMac, const velqor::DeviceEntry& module);
    // The edit of a record field a value rule names.
    QLineEdit* editOf(const std::string& field) const;

    // Checks every typed value; when all are good, puts them into record.
    [[nodiscard]] std::optional<InputRefusal> pageToRecord(velqor::NetParamRecord& record) const;
    [[nodiscard]] std::optional<InputRefusal> entryToRecord(size_t k,
                                                            velqor::ConnectionEntry& entry) const;
    // The record now holds the bytes of every address edit's text.
    void rememberAddressTexts();

    PageHost& m_host;
    std::unique_ptr<Ui::NetworkPage> m_ui;
    std::array<EntryEdits, velqor::CONNECTION_COUNT> m_entries;
    // Text of each address edit whose bytes the record holds as the module sent
    // them (or as the last write put them); such text is sent back as those bytes.
    std::array<std::optional<QString>, velqor::CONNECTION_COUNT> m_recordAddressText;
    bool m_valuesEnabled = false;
    std::unique_ptr<velqor::ops::ReadOp> m_read;
    std::unique_ptr<velqor::ops::WriteOp> m_write;
    std::unique_ptr<velqor::ops::FactoryResetOp> m_reset;
    std::unique_ptr<velqor::ops::WriteMacOp> m_macWrite;
    std::unique_ptr<velqor::ops::ModbusCheckOp> m_modbusCheck;
};
