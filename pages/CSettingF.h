#pragma once
// Tab page 0, "网络参数" (dialog template 137): shows the chosen module's network
// record, writes it back ("参数配置"), restores factory settings ("载入默认") and
// writes a new MAC ("写MAC"). Values live in the controls and in the window's
// record; the page keeps only what it needs to send read-only texts back as read.

#include "InputRefusal.h"

#include "protocol/NetParamRecord.h"

#include <QString>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

namespace Ui {
class NetworkPage;
}
class QLineEdit;

class CSettingF : public QWidget {
    Q_OBJECT
public:
    explicit CSettingF(QWidget* parent = nullptr);
    ~CSettingF() override;

    // Start-up values of the page's controls; the record is not touched.
    void FillDefaults();
    // The chosen module's MAC in its dashed form, into the MAC edit.
    void SetDeviceMacText(const QString& dashed);
    QString DeviceMacText() const;
    // A read reply for the chosen module was taken into the record.
    void FillPageFromRecord(const velqor::NetParamRecord& record);
    // The address, mask and gateway edits are disabled while "DHCP/autoIP" is chosen.
    void UpdateIpEditsEnabled();

private:
    struct EntryEdits {
        QLineEdit* localPort = nullptr;
        QLineEdit* targetAddress = nullptr;
        QLineEdit* targetPort = nullptr;
        QString group; // the group box's title, which names the entry's fields
    };

    void OnConfigure();
    void OnIpModeChange();
    void OnLoadDefaults();
    void OnWriteMac();

    // Checks every typed value; when all are good, puts them into record.
    std::optional<InputRefusal> PageToRecord(velqor::NetParamRecord& record) const;
    std::optional<InputRefusal> EntryToRecord(size_t k, velqor::ConnectionEntry& entry) const;
    // The record now holds the bytes of every address edit's text.
    void RememberAddressTexts();

    std::unique_ptr<Ui::NetworkPage> m_ui;
    std::array<EntryEdits, velqor::CONNECTION_COUNT> m_entries;
    // Text of each address edit whose bytes the record holds as the module sent
    // them (or as the last write put them); such text is sent back as those bytes.
    std::array<std::optional<QString>, velqor::CONNECTION_COUNT> m_recordAddressText;
};
