#pragma once
// The thirteen device parameters as velqorctl names them: JSON key, option and
// the identifier on the wire. One table serves output, options and files.

#include "protocol/DeviceParams.h"

#include <array>

namespace velqor::cli {

struct DeviceParamField {
    int32_t id;
    const char* key;    // JSON key
    const char* option; // velqorctl device set --OPTION
    const char* label;  // table output
};

inline constexpr std::array<DeviceParamField, 13> DEVICE_PARAM_FIELDS{{
    {PARAM_MODBUS_ADDR, "modbusAddress", "modbus-address", "Modbus address"},
    {PARAM_TEMP_UPPER, "tempUpper", "temp-upper", "temperature upper limit"},
    {PARAM_TEMP_LOWER, "tempLower", "temp-lower", "temperature lower limit"},
    {PARAM_TEMP_HYST, "tempHysteresis", "temp-hysteresis", "temperature hysteresis"},
    {PARAM_TEMP_UPPER_RELAY, "tempUpperRelay", "temp-upper-relay", "temperature upper relay"},
    {PARAM_TEMP_LOWER_RELAY, "tempLowerRelay", "temp-lower-relay", "temperature lower relay"},
    {PARAM_HUM_UPPER, "humUpper", "hum-upper", "humidity upper limit"},
    {PARAM_HUM_LOWER, "humLower", "hum-lower", "humidity lower limit"},
    {PARAM_HUM_HYST, "humHysteresis", "hum-hysteresis", "humidity hysteresis"},
    {PARAM_HUM_UPPER_RELAY, "humUpperRelay", "hum-upper-relay", "humidity upper relay"},
    {PARAM_HUM_LOWER_RELAY, "humLowerRelay", "hum-lower-relay", "humidity lower relay"},
    {PARAM_TEMP_CALIB, "tempCalibration", "temp-calibration", "temperature calibration"},
    {PARAM_HUM_CALIB, "humCalibration", "hum-calibration", "humidity calibration"},
}};

inline bool IsRelayParam(int32_t id) {
    return id == PARAM_TEMP_UPPER_RELAY || id == PARAM_TEMP_LOWER_RELAY ||
           id == PARAM_HUM_UPPER_RELAY || id == PARAM_HUM_LOWER_RELAY;
}

} // namespace velqor::cli
