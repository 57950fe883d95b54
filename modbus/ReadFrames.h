#pragma once
// The bytes of a Modbus-TCP read: the request we send and the judgement of the
// answer that comes back. Pure: no sockets, no clock.

#include "ModbusCheck.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velqor::modbus {

// The MBAP header: transaction, protocol, length, unit id.
inline constexpr size_t MBAP_HEADER_SIZE = 7;
// The largest ADU a server may send: the length field counts at most 254 bytes.
inline constexpr size_t MAX_ADU_SIZE = 260;

// The 12-byte read request (function 3 or 4) with the given transaction id.
std::vector<uint8_t> EncodeReadRequest(uint16_t transaction, const CheckRequest& request);

// The whole ADU's size from its first MBAP_HEADER_SIZE bytes, or empty when the
// length field cannot be that of any answer (under 2 or over 254): then the
// rest is not worth waiting for.
[[nodiscard]] std::optional<size_t> AduSize(std::span<const uint8_t> header);

// How an answer of AduSize() bytes ends the check: Answers with the values,
// Exception with its code, or WrongAnswer naming the first field that does not
// fit (transaction, protocol, unit id, function, then the lengths). took is not set.
[[nodiscard]] CheckResult JudgeAnswer(std::span<const uint8_t> adu, uint16_t transaction,
                                      const CheckRequest& request);

} // namespace velqor::modbus
