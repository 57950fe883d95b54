#pragma once
// Tab page 0, "网络参数" (dialog template 137). An empty host for now: the
// window already calls the entry points below at the moments the page needs.

#include "protocol/NetParamRecord.h"

#include <QString>
#include <QWidget>

class CSettingF : public QWidget {
    Q_OBJECT
public:
    explicit CSettingF(QWidget* parent = nullptr);

    // Start-up values of the page's controls.
    void FillDefaults();
    // The chosen module's MAC in its dashed form (edit 1030 once the page has it).
    void SetDeviceMacText(const QString& dashed);
    QString DeviceMacText() const { return m_deviceMacText; }
    // A read reply for the chosen module was taken into the record.
    void FillPageFromRecord(const velqor::NetParamRecord& record);

private:
    QString m_deviceMacText;
};
