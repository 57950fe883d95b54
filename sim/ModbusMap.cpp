/*
 * Gives simulated modules their climate values and decides how they react to Modbus-TCP requests.
 * TrueValuesAt makes the values and Measured turns them into register numbers. For requests,
 * FrameAtFront finds one whole frame in the bytes received, AnswerTo decides on the kind of
 * answer, and WithSensorFault can replace a reply with an exception. No function keeps state, so
 * equal arguments give equal results.
 */
#include "ModbusMap.h"

#include "ByteReader.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velqor::sim {

namespace {

// Function codes read coils, read discrete inputs, read holding and read input registers.
constexpr uint8_t FIRST_READ_FUNCTION = 1;
constexpr uint8_t LAST_READ_FUNCTION = 4;
// A read's PDU: function, address and count.
constexpr size_t READ_PDU_SIZE = 5;

double Wave(double seconds, double period, double phase) {
    return std::sin(2.0 * std::numbers::pi * seconds / period + phase);
}

} // namespace

TrueValues TrueValuesAt(size_t index, std::chrono::milliseconds sinceStart) {
    const double seconds = static_cast<double>(sinceStart.count()) / 1000.0;
    const auto level = static_cast<double>(index % 8);
    const auto phase = static_cast<double>(index % 64);
    return {21.0 + 0.5 * level + 3.0 * Wave(seconds, 600.0, 0.7 * phase),
            45.0 + 2.0 * level + 8.0 * Wave(seconds, 900.0, 0.3 * phase)};
}

ModbusReading Measured(const TrueValues& truth, float tempCalib, float humCalib) {
    // Registers hold tenths, so 24.0 with a calibration of 0.5 gives 245. Clamping keeps the
    // rounded number within the range of int16_t.
    const double temperature =
        std::clamp((truth.temperature + tempCalib) * 10.0, -32768.0, 32767.0);
    const double humidity = std::clamp((truth.humidity + humCalib) * 10.0, 0.0, 1000.0);
    return ModbusReading{static_cast<int16_t>(std::lround(temperature)),
                         static_cast<uint16_t>(std::lround(humidity))};
}

ModbusReading ReadingAt(size_t index, std::chrono::milliseconds sinceStart) {
    return Measured(TrueValuesAt(index, sinceStart), 0.0f, 0.0f);
}

ModbusFrame FrameAtFront(std::span<const uint8_t> received) {
    ByteReader reader(received);
    (void)reader.u16be(); // transaction id
    const uint16_t protocol = reader.u16be();
    const uint16_t length = reader.u16be(); // unit id and PDU
    if (!reader.ok())
        return {};
    // The length counts the unit id and the PDU, so 2 is the least: unit and function.
    if (protocol != 0 || length < 2 || length > MAX_PDU_SIZE + 1)
        return ModbusFrame{ModbusFrame::State::Malformed};
    // The unit id is counted in the header and in length, hence the - 1: with the 7-byte MBAP
    // header, a length of 6 makes a frame of 12 bytes.
    const size_t size = MBAP_HEADER_SIZE - 1 + length;
    if (received.size() < size)
        return {};
    ModbusFrame frame{ModbusFrame::State::Complete, size};
    frame.unit = reader.u8();
    frame.function = reader.u8();
    return frame;
}

ModbusAnswer AnswerTo(std::span<const uint8_t> frame, uint8_t moduleUnit, ModbusBehaviour behaviour,
                      uint8_t exceptionCode) {
    ByteReader reader(frame, MBAP_HEADER_SIZE - 1);
    const uint8_t unit = reader.u8();
    const uint8_t function = reader.u8();
    if (!reader.ok())
        return {};
    ModbusAnswer answer{ModbusAnswer::Kind::None, unit};
    switch (behaviour) {
    case ModbusBehaviour::Refuse:
    case ModbusBehaviour::Silent:
        return answer;
    case ModbusBehaviour::WrongUnit:
        // Skips the unit check and answers under the module's own id: module 1 answers a request
        // to unit 5 as unit 1.
        answer.unit = moduleUnit;
        break;
    case ModbusBehaviour::Serve:
    case ModbusBehaviour::Exception:
        // Another unit id is some other device's: a server that is no gateway keeps quiet.
        if (unit != moduleUnit && unit != MODBUS_UNIT_ANY)
            return answer;
        break;
    }
    if (behaviour == ModbusBehaviour::Exception) {
        answer.kind = ModbusAnswer::Kind::Exception;
        answer.exceptionCode = exceptionCode;
        return answer;
    }
    // Relies on the span holding exactly one frame: 12 bytes give a PDU of 5. An unknown function
    // is reported before a wrong size.
    const size_t pduSize = frame.size() - (MBAP_HEADER_SIZE - 1) - 1;
    if (function < FIRST_READ_FUNCTION || function > LAST_READ_FUNCTION) {
        answer.kind = ModbusAnswer::Kind::Exception;
        answer.exceptionCode = MODBUS_ILLEGAL_FUNCTION;
    } else if (pduSize != READ_PDU_SIZE) {
        answer.kind = ModbusAnswer::Kind::Exception;
        answer.exceptionCode = MODBUS_ILLEGAL_DATA_VALUE;
    } else {
        answer.kind = ModbusAnswer::Kind::Reply;
    }
    return answer;
}

ModbusAnswer WithSensorFault(ModbusAnswer answer, SensorFault fault) {
    // Silence and existing exceptions pass unchanged, so the fault shows only where a reply was
    // due.
    if (fault == SensorFault::Exception && answer.kind == ModbusAnswer::Kind::Reply) {
        answer.kind = ModbusAnswer::Kind::Exception;
        answer.exceptionCode = MODBUS_SERVER_DEVICE_FAILURE;
    }
    return answer;
}

} // namespace velqor::sim
