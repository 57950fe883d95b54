#pragma once
// The module chosen in the window's list and what was last read from it: what
// the pages show and write. Each value remembers which module it came from, so
// a page never writes one module's values into another. The pages fill it from
// their operations' completions; the exchange knows nothing of it.

#include "DeviceParams.h"
#include "Discovery.h"
#include "Mac.h"
#include "NetParamRecord.h"

#include <optional>

struct ChosenModule {
    // The module chosen in the list, as its row showed it; empty until one is.
    std::optional<velqor::DeviceEntry> chosen;
    velqor::Mac selectedDeviceMac{}; // all zero until a module is chosen
    velqor::NetParamRecord netParamRecord;
    std::optional<velqor::Mac> netRecordFrom; // the module whose read reply the record holds
    velqor::DeviceParamStore deviceParamStore;
    // The module whose read reply gave every value in the store.
    std::optional<velqor::Mac> deviceParamsFrom;
    // Answers for the chosen MAC disagreed: two modules share it, and nothing is
    // written to it or backed up until it is chosen (and read) again.
    bool sharedMac = false;

    void choose(const velqor::DeviceEntry& module) {
        chosen = module;
        selectedDeviceMac = module.mac;
        sharedMac = false;
    }
    [[nodiscard]] bool moduleChosen() const { return chosen.has_value(); }
    // The record, and the store, were read from the chosen module.
    [[nodiscard]] bool netRecordIsChosenModules() const {
        return chosen && netRecordFrom == selectedDeviceMac;
    }
    [[nodiscard]] bool deviceParamsAreChosenModules() const {
        return chosen && deviceParamsFrom == selectedDeviceMac;
    }
    // Nothing read before is to be written again (after a factory reset).
    void forgetValues() {
        netRecordFrom.reset();
        deviceParamsFrom.reset();
    }
};
