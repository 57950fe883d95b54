#pragma once
// The chosen module and what was last read from or written to it: the state the
// window's pages show and write.

#include "protocol/DeviceParams.h"
#include "protocol/Mac.h"
#include "protocol/NetParamRecord.h"

namespace velqor::exchange {

struct ModuleState {
    Mac selectedDeviceMac{}; // all zero until a module is chosen
    NetParamRecord netParamRecord;
    DeviceParamStore deviceParamStore;
};

} // namespace velqor::exchange
