#pragma once
// Device parameter stores shared by the block and dispatch tests.

#include "ByteWriter.h"
#include "DeviceParams.h"

#include <ostream>

namespace velqor {

// Lets failed comparisons show the fields, floats with their bits.
inline void PrintTo(const DeviceParamStore& s, std::ostream* os) {
    auto f = [os](const char* name, float v) {
        *os << name << '=' << v << " (0x" << std::hex << FloatBits(v) << std::dec << ") ";
    };
    auto b = [os](const char* name, uint8_t v) { *os << name << '=' << int{v} << ' '; };
    f("tempUpper", s.tempUpper);
    f("tempLower", s.tempLower);
    f("tempHyst", s.tempHyst);
    b("tempUpperRelay", s.tempUpperRelay);
    b("tempLowerRelay", s.tempLowerRelay);
    f("humUpper", s.humUpper);
    f("humLower", s.humLower);
    f("humHyst", s.humHyst);
    b("humUpperRelay", s.humUpperRelay);
    b("humLowerRelay", s.humLowerRelay);
    f("tempCalib", s.tempCalib);
    f("humCalib", s.humCalib);
    b("modbusAddress", s.modbusAddress);
}

namespace test {

// Every field a different value that no test writes, so any change shows.
inline DeviceParamStore SentinelStore() {
    DeviceParamStore s;
    s.tempUpper = 101.0f;
    s.tempLower = 102.0f;
    s.tempHyst = 103.0f;
    s.tempUpperRelay = 104;
    s.tempLowerRelay = 105;
    s.humUpper = 106.0f;
    s.humLower = 107.0f;
    s.humHyst = 108.0f;
    s.humUpperRelay = 109;
    s.humLowerRelay = 110;
    s.tempCalib = 111.0f;
    s.humCalib = 112.0f;
    s.modbusAddress = 113;
    return s;
}

// The values of the write request example.
inline DeviceParamStore WriteExampleStore() {
    DeviceParamStore s;
    s.modbusAddress = 1;
    s.tempUpper = 30.0f;
    s.tempLower = 10.0f;
    s.tempHyst = 1.0f;
    s.tempUpperRelay = 1;
    s.tempLowerRelay = 0;
    s.humUpper = 80.0f;
    s.humLower = 20.0f;
    s.humHyst = 2.0f;
    s.humUpperRelay = 2;
    s.humLowerRelay = 0;
    s.tempCalib = -0.5f;
    s.humCalib = 0.0f;
    return s;
}

} // namespace test
} // namespace velqor
