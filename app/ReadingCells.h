#pragma once
// How the device list words a module's last sample: the value with its unit
// when fresh; otherwise the last value while it is recent, the last value
// marked stale, or what became of the read, with why in the tooltip. What a
// sample means (ops/Readings) is decided there; only the words are here.

#include "DeviceListModel.h"

#include "ModbusCheck.h"
#include "ProfileReads.h"
#include "ReadingProfile.h"
#include "SampleRing.h"

#include <QCoreApplication>

#include <array>
#include <chrono>
#include <optional>

// The last sample of one module that gave a value of one quantity.
struct LastValue {
    double value = 0.0;
    std::chrono::system_clock::time_point at;
};

struct ReadingMemory {
    std::array<std::optional<LastValue>, 2> last; // temperature, humidity
};

class ReadingCells {
    Q_DECLARE_TR_FUNCTIONS(ReadingCells)
public:
    // memory is the module's, updated with the sample; request: where it is read.
    static std::array<ReadingCell, 2> Of(const velqor::modbus::Sample& sample,
                                         const velqor::formats::ReadingProfile& profile,
                                         const velqor::modbus::CheckRequest& request,
                                         std::chrono::milliseconds period, ReadingMemory& memory);
};
