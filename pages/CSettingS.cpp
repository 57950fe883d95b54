/*
 * Sets the page's object and accessible names and accepts device parameter replies without acting
 * on them.
 */
#include "CSettingS.h"

CSettingS::CSettingS(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("page138"));
    setAccessibleName(QStringLiteral("设备参数"));
}

void CSettingS::OnDeviceParamReply(velqor::DeviceParamResult, const velqor::DeviceParamStore&) {}
