#pragma once
// Device parameters (Modbus address, limits, hysteresis, relay links,
// calibration): their identifiers, the store that holds one module's values, and
// the one catalogue that every layer reads them from.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace velqor {

inline constexpr int32_t PARAM_MODBUS_ADDR = 42;
inline constexpr int32_t PARAM_TEMP_UPPER = 248;
inline constexpr int32_t PARAM_TEMP_LOWER = 249;
inline constexpr int32_t PARAM_TEMP_HYST = 250;
inline constexpr int32_t PARAM_TEMP_CALIB = 252;
inline constexpr int32_t PARAM_TEMP_UPPER_RELAY = 257;
inline constexpr int32_t PARAM_TEMP_LOWER_RELAY = 258;
inline constexpr int32_t PARAM_HUM_UPPER = 259;
inline constexpr int32_t PARAM_HUM_LOWER = 260;
inline constexpr int32_t PARAM_HUM_HYST = 261;
inline constexpr int32_t PARAM_HUM_CALIB = 263;
inline constexpr int32_t PARAM_HUM_UPPER_RELAY = 268;
inline constexpr int32_t PARAM_HUM_LOWER_RELAY = 269;

// Relay link: the position of the chosen entry ("无", "1", "2"); 255 for none chosen.
inline constexpr uint8_t RELAY_NONE_SELECTED = 0xFF;
inline constexpr uint8_t RELAY_CHOICES = 3;
// A value one of those entries stands for: 0 (none), 1 or 2. A module may hold
// another (written by another tool); it is kept, never taken for one of these.
[[nodiscard]] constexpr bool IsRelayChoice(uint8_t value) {
    return value < RELAY_CHOICES;
}

enum class ParamType { Unknown, U8, Float };

struct DeviceParamStore {
    float tempUpper = 0.0f;
    float tempLower = 0.0f;
    float tempHyst = 0.0f;
    uint8_t tempUpperRelay = 0;
    uint8_t tempLowerRelay = 0;
    float humUpper = 0.0f;
    float humLower = 0.0f;
    float humHyst = 0.0f;
    uint8_t humUpperRelay = 0;
    uint8_t humLowerRelay = 0;
    float tempCalib = 0.0f;
    float humCalib = 0.0f;
    uint8_t modbusAddress = 0;

    // The field behind a float or u8 identifier; nullptr for another type or id.
    float* floatField(int32_t id);
    const float* floatField(int32_t id) const;
    uint8_t* byteField(int32_t id);
    const uint8_t* byteField(int32_t id) const;

    // Compares float fields by their bits, as they travel.
    bool operator==(const DeviceParamStore& other) const;
};

// One device parameter: how it travels, where the store keeps it, and how the
// front ends name it (the JSON key also names the device page's controls:
// "tempUpper" is shown in tempUpperEdit beside tempUpperLabel).
struct DeviceParamInfo {
    int32_t id;
    ParamType type;
    float DeviceParamStore::*floatMember;  // float parameters
    uint8_t DeviceParamStore::*byteMember; // u8 parameters
    bool relay;                            // a relay link: "none", "1" or "2"
    std::string_view key;                  // JSON key
    std::string_view option;               // velqorctl device set --OPTION
    std::string_view label;                // English label in velqorctl's output
};

// Every parameter, in the standard request order (the order of the store's fields).
inline constexpr std::array<DeviceParamInfo, 13> DEVICE_PARAMS{{
    {PARAM_TEMP_UPPER, ParamType::Float, &DeviceParamStore::tempUpper, nullptr, false, "tempUpper",
     "temp-upper", "temperature upper limit"},
    {PARAM_TEMP_LOWER, ParamType::Float, &DeviceParamStore::tempLower, nullptr, false, "tempLower",
     "temp-lower", "temperature lower limit"},
    {PARAM_TEMP_HYST, ParamType::Float, &DeviceParamStore::tempHyst, nullptr, false,
     "tempHysteresis", "temp-hysteresis", "temperature hysteresis"},
    {PARAM_TEMP_UPPER_RELAY, ParamType::U8, nullptr, &DeviceParamStore::tempUpperRelay, true,
     "tempUpperRelay", "temp-upper-relay", "temperature upper relay"},
    {PARAM_TEMP_LOWER_RELAY, ParamType::U8, nullptr, &DeviceParamStore::tempLowerRelay, true,
     "tempLowerRelay", "temp-lower-relay", "temperature lower relay"},
    {PARAM_HUM_UPPER, ParamType::Float, &DeviceParamStore::humUpper, nullptr, false, "humUpper",
     "hum-upper", "humidity upper limit"},
    {PARAM_HUM_LOWER, ParamType::Float, &DeviceParamStore::humLower, nullptr, false, "humLower",
     "hum-lower", "humidity lower limit"},
    {PARAM_HUM_HYST, ParamType::Float, &DeviceParamStore::humHyst, nullptr, false, "humHysteresis",
     "hum-hysteresis", "humidity hysteresis"},
    {PARAM_HUM_UPPER_RELAY, ParamType::U8, nullptr, &DeviceParamStore::humUpperRelay, true,
     "humUpperRelay", "hum-upper-relay", "humidity upper relay"},
    {PARAM_HUM_LOWER_RELAY, ParamType::U8, nullptr, &DeviceParamStore::humLowerRelay, true,
     "humLowerRelay", "hum-lower-relay", "humidity lower relay"},
    {PARAM_TEMP_CALIB, ParamType::Float, &DeviceParamStore::tempCalib, nullptr, false,
     "tempCalibration", "temp-calibration", "temperature calibration"},
    {PARAM_HUM_CALIB, ParamType::Float, &DeviceParamStore::humCalib, nullptr, false,
     "humCalibration", "hum-calibration", "humidity calibration"},
    {PARAM_MODBUS_ADDR, ParamType::U8, nullptr, &DeviceParamStore::modbusAddress, false,
     "modbusAddress", "modbus-address", "Modbus address"},
}};

// The catalogue's entry for an identifier; nullptr for an unknown one.
const DeviceParamInfo* FindDeviceParam(int32_t id);
// The entry with this JSON key; nullptr when there is none.
const DeviceParamInfo* FindDeviceParamByKey(std::string_view key);

ParamType ParamTypeOf(int32_t id);
// Wire length of a value: 4 for a float, 1 for a u8, 0 for an unknown identifier.
uint8_t ParamValueLength(int32_t id);

inline constexpr size_t PARAM_LIST_CAPACITY = 100;

struct DeviceParamList {
    std::array<int32_t, PARAM_LIST_CAPACITY> ids{};
    uint16_t count = 0;

    void clear() { count = 0; }
    // False when the list is full.
    [[nodiscard]] bool append(int32_t id);
    std::span<const int32_t> items() const { return {ids.data(), count}; }
};

// 248, 249, 250, 257, 258, 259, 260, 261, 268, 269, 252, 263, 42: the catalogue's order.
DeviceParamList StandardDeviceParamList();

} // namespace velqor
