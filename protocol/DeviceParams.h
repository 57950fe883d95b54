#pragma once
// Device parameters (Modbus address, limits, hysteresis, relay links,
// calibration) and the tagged blocks that carry them in CMD_DEVICE_PARAMS frames.

#include "Mac.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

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

inline constexpr uint16_t PARAM_OP_READ = 0x8001;
inline constexpr uint16_t PARAM_OP_WRITE = 0x8002;

inline constexpr size_t PARAM_LIST_CAPACITY = 100;
inline constexpr size_t PARAM_BLOCK_HEADER = 3;
inline constexpr size_t PARAM_BLOCK_MAX = PARAM_BLOCK_HEADER + 7 * PARAM_LIST_CAPACITY;
inline constexpr size_t PARAM_FRAME_BLOCK_OFFSET = 10;

enum class ParamType { Unknown, U8, Float };

ParamType ParamTypeOf(int32_t id);
// Wire length of a value: 4 for a float, 1 for a u8, 0 for an unknown identifier.
uint8_t ParamValueLength(int32_t id);

// Relay link: the position of the chosen entry ("无", "1", "2"); 255 for none chosen.
inline constexpr uint8_t RELAY_NONE_SELECTED = 0xFF;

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

struct DeviceParamList {
    std::array<int32_t, PARAM_LIST_CAPACITY> ids{};
    uint16_t count = 0;

    void clear() { count = 0; }
    // False when the list is full.
    bool append(int32_t id);
    std::span<const int32_t> items() const { return {ids.data(), count}; }
};

// 248, 249, 250, 257, 258, 259, 260, 261, 268, 269, 252, 263, 42
DeviceParamList StandardDeviceParamList();

// Writes the block for PARAM_OP_READ or PARAM_OP_WRITE and returns its length;
// any other operation writes nothing and returns 0.
uint16_t BuildDeviceParamBlock(uint16_t operation, const DeviceParamList& list,
                               const DeviceParamStore& store,
                               std::span<uint8_t, PARAM_BLOCK_MAX> out);

// Applies the elements of a block (count at byte 2, then identifier, length and
// value each), whatever its operation word: a read reply and a write request
// carry the same element form. False, and the store untouched, when an element
// runs past the block's end. When applied is given, it receives the known
// identifiers the block carried, in block order.
bool ApplyParamElements(std::span<const uint8_t> block, DeviceParamStore& store,
                        std::vector<int32_t>* applied = nullptr);

// 0 when the block cannot hold a header or a read element runs past its end (the
// store is then untouched); otherwise the operation word. Only a read block
// (0x8001) is applied to the store, element by element, values read by the
// identifier's type and skipped by their length byte. When applied is given, it
// receives the known identifiers the applied block carried, in block order.
uint16_t ParseDeviceParamBlock(std::span<const uint8_t> block, DeviceParamStore& store,
                               std::vector<int32_t>* applied = nullptr);

enum class DeviceParamResult { NoResult, ReadCompleted, WriteAcknowledged };

// For an accepted CMD_DEVICE_PARAMS reply. A length field of 0 is the caller's
// to drop before calling; here it gives NoResult like every block that does not
// lie wholly inside the payload.
DeviceParamResult HandleDeviceParamReply(std::span<const uint8_t> datagram, DeviceParamStore& store,
                                         std::vector<int32_t>* applied = nullptr);

// The whole request frame: MAC and the block built for the operation.
std::vector<uint8_t> EncodeDeviceParamRequest(const Mac& mac, uint16_t operation,
                                              const DeviceParamList& list,
                                              const DeviceParamStore& store);

} // namespace velqor
