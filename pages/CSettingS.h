#pragma once
// Tab page 1, "设备参数" (dialog template 138). An empty host for now: the
// window already calls the entry point below for every device parameter reply.

#include "protocol/DeviceParams.h"

#include <QWidget>

class CSettingS : public QWidget {
    Q_OBJECT
public:
    explicit CSettingS(QWidget* parent = nullptr);

    // A device parameter reply was handled; a completed read is already in store.
    // The window refreshes the information area afterwards.
    void OnDeviceParamReply(velqor::DeviceParamResult result,
                            const velqor::DeviceParamStore& store);
};
