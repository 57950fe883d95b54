#include "CSettingF.h"

CSettingF::CSettingF(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("page137"));
    setAccessibleName(QStringLiteral("网络参数"));
}

void CSettingF::FillDefaults() {}

void CSettingF::SetDeviceMacText(const QString& dashed) {
    m_deviceMacText = dashed;
}

void CSettingF::FillPageFromRecord(const velqor::NetParamRecord&) {}
