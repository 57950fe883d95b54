#pragma once
// The simulator's own Modbus-TCP register map and how a module answers one
// request, without sockets: the server frames the bytes it receives here and lets
// libmodbus build the reply this decides on.
//
// Register map (the same in holding and input registers, read with function 3 or 4):
//   0  temperature, degrees Celsius x 10, signed
//   1  relative humidity, percent x 10
// A module shows what its sensors measure plus its calibration values, so
// calibrating it moves its readings.
// Coils and discrete inputs: none. Any other address is an illegal data address;
// every other function, the writes included, is an illegal function, so a write
// never changes a register.

#include "SimOptions.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

namespace velqor::sim {

inline constexpr uint16_t MODBUS_REGISTER_TEMPERATURE = 0;
inline constexpr uint16_t MODBUS_REGISTER_HUMIDITY = 1;
inline constexpr uint16_t MODBUS_REGISTER_COUNT = 2;

// Transaction id, protocol id, length and unit id precede the PDU.
inline constexpr size_t MBAP_HEADER_SIZE = 7;
inline constexpr size_t MAX_PDU_SIZE = 253;
inline constexpr size_t MAX_ADU_SIZE = MBAP_HEADER_SIZE + MAX_PDU_SIZE;
// The unit id a Modbus-TCP server answers besides its own address.
inline constexpr uint8_t MODBUS_UNIT_ANY = 255;

inline constexpr uint8_t MODBUS_ILLEGAL_FUNCTION = 1;
inline constexpr uint8_t MODBUS_ILLEGAL_DATA_VALUE = 3;

struct ModbusReading {
    int16_t temperatureTenths = 0;
    uint16_t humidityTenths = 0;

    bool operator==(const ModbusReading&) const = default;
};

// What the sensors of the module at this index measure this long after the
// simulator started: each module its own level, moving slowly (periods of 10 and
// 15 minutes).
TrueValues TrueValuesAt(size_t index, std::chrono::milliseconds sinceStart);
// The registers of a module that measures truth with these calibration values:
// truth + calibration in tenths, humidity kept within 0 to 100 %.
ModbusReading Measured(const TrueValues& truth, float tempCalib, float humCalib);
// TrueValuesAt without calibration, in tenths.
ModbusReading ReadingAt(size_t index, std::chrono::milliseconds sinceStart);

// The frame at the front of the bytes a connection received.
struct ModbusFrame {
    enum class State {
        Incomplete, // more bytes are needed
        Malformed,  // not Modbus-TCP: the connection is closed
        Complete,
    };
    State state = State::Incomplete;
    size_t size = 0; // header and PDU, when complete
    uint8_t unit = 0;
    uint8_t function = 0;
};
ModbusFrame FrameAtFront(std::span<const uint8_t> received);

struct ModbusAnswer {
    enum class Kind {
        None,      // nothing is sent; the connection stays open
        Reply,     // from the register map (libmodbus words its exceptions)
        Exception, // with exceptionCode
    };
    Kind kind = Kind::None;
    uint8_t unit = 0; // the unit id the answer carries
    uint8_t exceptionCode = 0;

    bool operator==(const ModbusAnswer&) const = default;
};

// How a module with this Modbus address answers one complete frame.
ModbusAnswer AnswerTo(std::span<const uint8_t> frame, uint8_t moduleUnit, ModbusBehaviour behaviour,
                      uint8_t exceptionCode);

inline constexpr uint8_t MODBUS_SERVER_DEVICE_FAILURE = 4;
// The answer of a module whose sensors fail this way: a reply from the register
// map becomes a server device failure when they answer with an exception.
ModbusAnswer WithSensorFault(ModbusAnswer answer, SensorFault fault);

} // namespace velqor::sim
