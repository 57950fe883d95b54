/*
 * Builds the bytes of a Modbus-TCP register read and judges the bytes that come back, keeping no
 * state between calls. A caller sends what EncodeReadRequest returns, sizes the answer from its
 * header with AduSize, then hands the whole answer to JudgeAnswer with the same transaction id and
 * request. Both parsers test the reader's ok() before they rely on what it read. Mismatches become
 * results through Wrong, which carries the ids that arrived rather than those asked for.
 */
#include "ReadFrames.h"

#include "ByteReader.h"

#ifdef VELQOR_HAVE_LIBMODBUS
#include <modbus.h>
#endif

namespace velqor::modbus {

#ifdef VELQOR_HAVE_LIBMODBUS
// Our constants checked against an independent implementation where one is built.
static_assert(MAX_READ_COUNT == MODBUS_MAX_READ_REGISTERS);
static_assert(MAX_ADU_SIZE == MODBUS_TCP_MAX_ADU_LENGTH);
static_assert(static_cast<int>(Function::ReadHolding) == MODBUS_FC_READ_HOLDING_REGISTERS);
static_assert(static_cast<int>(Function::ReadInput) == MODBUS_FC_READ_INPUT_REGISTERS);
static_assert(DEFAULT_PORT == MODBUS_TCP_DEFAULT_PORT);
#endif

namespace {

// A server that refuses a read echoes the function with this bit set: 3 comes back as 0x83.
constexpr uint8_t kExceptionBit = 0x80;
// Unit id and function: the least the length field can count.
constexpr uint16_t kMinLengthField = 2;
// The length field leaves out the six bytes up to its own end, so 260 gives 254.
constexpr uint16_t kMaxLengthField = MAX_ADU_SIZE - 6;

// High byte first, the order Modbus uses: 0x0102 goes out as 01, 02. The second cast keeps just
// the low byte.
void PutU16be(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

CheckResult Wrong(WrongField field, uint16_t transaction, uint8_t unit, uint8_t function) {
    CheckResult result;
    result.ending = CheckEnding::WrongAnswer;
    result.wrong = field;
    result.gotTransaction = transaction;
    result.gotUnit = unit;
    result.gotFunction = function;
    return result;
}

} // namespace

std::vector<uint8_t> EncodeReadRequest(uint16_t transaction, const CheckRequest& request) {
    std::vector<uint8_t> out;
    out.reserve(12);
    PutU16be(out, transaction);
    PutU16be(out, 0); // protocol: Modbus
    PutU16be(out, 6); // unit id and the 5-byte PDU
    out.push_back(request.unit);
    out.push_back(static_cast<uint8_t>(request.function));
    PutU16be(out, request.address);
    PutU16be(out, request.count);
    return out;
}

std::optional<size_t> AduSize(std::span<const uint8_t> header) {
    ByteReader reader(header);
    reader.skip(4);
    const uint16_t length = reader.u16be();
    if (!reader.ok() || length < kMinLengthField || length > kMaxLengthField)
        return std::nullopt;
    // An answer with two registers has length 7 (unit, function, byte count, four data bytes), so
    // 13 bytes in all.
    return size_t{6} + length;
}

CheckResult JudgeAnswer(std::span<const uint8_t> adu, uint16_t transaction,
                        const CheckRequest& request) {
    ByteReader reader(adu);
    const uint16_t gotTransaction = reader.u16be();
    const uint16_t protocol = reader.u16be();
    const uint16_t length = reader.u16be();
    const uint8_t unit = reader.u8();
    const uint8_t function = reader.u8();
    // One test covers the five reads above: an answer under 8 bytes ends here, before its ids are
    // compared.
    if (!reader.ok())
        return Wrong(WrongField::Length, gotTransaction, unit, function);
    if (gotTransaction != transaction)
        return Wrong(WrongField::Transaction, gotTransaction, unit, function);
    if (protocol != 0)
        return Wrong(WrongField::Protocol, gotTransaction, unit, function);
    if (unit != request.unit)
        return Wrong(WrongField::Unit, gotTransaction, unit, function);
    const auto asked = static_cast<uint8_t>(request.function);
    if (function != asked && function != (asked | kExceptionBit))
        return Wrong(WrongField::Function, gotTransaction, unit, function);
    // The length field counts the unit id and everything after it.
    if (size_t{6} + length != adu.size())
        return Wrong(WrongField::Length, gotTransaction, unit, function);

    CheckResult result;
    if (function == (asked | kExceptionBit)) {
        result.exception = reader.u8();
        if (!reader.ok() || reader.remaining() != 0)
            return Wrong(WrongField::Length, gotTransaction, unit, function);
        // Codes start at 1: a 0 says nothing a server could mean.
        if (result.exception == 0)
            return Wrong(WrongField::Exception, gotTransaction, unit, function);
        result.ending = CheckEnding::Exception;
        return result;
    }
    const uint8_t byteCount = reader.u8();
    // The product is an int and does not wrap: a count of 128 gives 256, which no byteCount can
    // equal. Once this test passes, the loop below has two bytes for every register.
    if (!reader.ok() || byteCount != 2 * request.count || reader.remaining() != byteCount)
        return Wrong(WrongField::Length, gotTransaction, unit, function);
    result.values.reserve(request.count);
    for (uint16_t i = 0; i < request.count; ++i)
        result.values.push_back(reader.u16be());
    result.ending = CheckEnding::Answers;
    return result;
}

} // namespace velqor::modbus
