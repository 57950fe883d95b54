#pragma once
// One simulated module: what it reports when searched, its network record and its
// device parameters, with the factory defaults it starts from.

#include "SimOptions.h"

#include "DeviceParams.h"
#include "Mac.h"
#include "NetParamRecord.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velqor::sim {

struct SimModule {
    // Position among the simulated modules; chooses the defaults.
    size_t index = 0;
    Mac mac{};
    // What a search reply reports; a taken network record sets it to its static IP.
    uint32_t address = 0;
    std::string name; // UTF-8
    std::vector<uint8_t> nameCp936;
    uint16_t firmwareVersion = 0;
    NetParamRecord record;
    DeviceParamStore params;

    bool operator==(const SimModule&) const = default;
};

// 02-00-00-00-00-01 for index 0, 02-00-00-00-00-02 for index 1, ...
Mac DefaultMac(size_t index);

// The module at this position as it leaves the factory.
SimModule DefaultModule(size_t index);

// The module at this position as it leaves the factory under these options: its
// MAC counted up from options.firstMac, and options.factoryAddress (when given)
// as its address, with the gateway .1 of that /24.
SimModule FactoryModule(size_t index, const SimOptions& options);

// Factory reset: everything back to the defaults but the MAC, which addresses it.
void RestoreDefaults(SimModule& module, const SimOptions& options);

} // namespace velqor::sim
