#pragma once
// The chosen module and what was last read from it: the state the window's
// pages show and write. Each value remembers which module it came from, so a
// page never writes one module's values into another.

#include "DeviceParams.h"
#include "Discovery.h"
#include "Mac.h"
#include "NetParamRecord.h"

#include <optional>

namespace velqor::exchange {

struct ModuleState {
    // The module chosen in the list, as its row showed it; empty until one is.
    std::optional<DeviceEntry> chosen;
    Mac selectedDeviceMac{}; // all zero until a module is chosen
    NetParamRecord netParamRecord;
    std::optional<Mac> netRecordFrom; // the module whose read reply the record holds
    DeviceParamStore deviceParamStore;
    // The module whose read reply gave every value in the store.
    std::optional<Mac> deviceParamsFrom;

    void choose(const DeviceEntry& module) {
        chosen = module;
        selectedDeviceMac = module.mac;
    }
    [[nodiscard]] bool moduleChosen() const { return chosen.has_value(); }
    // The record, and the store, were read from the chosen module.
    [[nodiscard]] bool netRecordIsChosenModules() const {
        return chosen && netRecordFrom == selectedDeviceMac;
    }
    [[nodiscard]] bool deviceParamsAreChosenModules() const {
        return chosen && deviceParamsFrom == selectedDeviceMac;
    }
};

} // namespace velqor::exchange
