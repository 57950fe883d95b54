#pragma once
// The chosen module and what was last read from or written to it: the state the
// window's pages show and write.

#include "DeviceParams.h"
#include "Mac.h"
#include "NetParamRecord.h"

namespace velqor::exchange {

struct ModuleState {
    Mac selectedDeviceMac{}; // all zero until a module is chosen
    NetParamRecord netParamRecord;
    DeviceParamStore deviceParamStore;
};

} // namespace velqor::exchange
