#pragma once
// The module's side of the protocol: taking requests apart and building the
// replies a module sends. Used by the simulator and by the monitor, which shows
// requests as a module would see them.

#include "ConfigFrame.h"
#include "DeviceParams.h"
#include "Discovery.h"
#include "Mac.h"
#include "NetParamRecord.h"
#include "ParamBlock.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velqor {

inline constexpr size_t WRITE_MAC_REQUEST_SIZE = 17;
// Write acknowledgement block: operation word 0x8002 and a count of 0.
inline constexpr size_t PARAM_WRITE_ACK_BLOCK_SIZE = 3;

struct ModuleRequest {
    uint8_t command = 0;
    // Bytes 4-9 of a command that addresses one module, when the datagram holds them.
    std::optional<Mac> mac;
    // CMD_WRITE_NET: the record, only from a complete 311-byte frame.
    std::optional<NetParamRecord> netRecord;
    // CMD_WRITE_MAC: bytes 10-15.
    std::optional<Mac> newMac;
    // CMD_DEVICE_PARAMS: the block from byte 10, as long as the length field says
    // but never past the checksum.
    std::vector<uint8_t> paramBlock;

    bool operator==(const ModuleRequest&) const = default;
};

// Empty unless the datagram has lead 0xAA, at least 5 bytes and the right
// checksum. Fields the datagram is too short for stay empty.
[[nodiscard]] std::optional<ModuleRequest> DecodeModuleRequest(std::span<const uint8_t> datagram);

// The operation word of a parameter block; empty when it is shorter than its header.
[[nodiscard]] std::optional<uint16_t> ParamBlockOperation(std::span<const uint8_t> block);

// The identifiers of a read request block (0x8001, count, 2-byte identifiers).
// Empty when the block is not a read request or its identifiers run past its end.
// Identifiers beyond the list's capacity are not kept.
[[nodiscard]] std::optional<DeviceParamList> DecodeParamReadRequest(std::span<const uint8_t> block);

// The values of a write request block (0x8002, elements with length and value),
// by the same rules a read reply is decoded. Empty when the block is not a write
// request or an element runs past its end.
[[nodiscard]] std::optional<std::vector<ParamElement>>
DecodeParamWriteRequest(std::span<const uint8_t> block);

// A read reply block: operation word 0x8001 and, for each listed identifier,
// the element form of a write request.
std::vector<uint8_t> BuildParamReadReplyBlock(const DeviceParamList& list,
                                              const DeviceParamStore& store);

// 55, length, 02, four unread bytes, the address as d,c,b,a, the MAC, the
// firmware version (little-endian), two unread bytes, the name and its zero,
// checksum. The name is already in code page 936.
std::vector<uint8_t> EncodeSearchReply(uint32_t address, const Mac& mac, uint16_t firmwareVersion,
                                       std::span<const uint8_t> nameCp936);

// 311 bytes: 55 01 33 03, the MAC, the record, checksum.
std::vector<uint8_t> EncodeReadNetReply(const Mac& mac, const NetParamRecord& record);

// 55 00 08 04, the MAC, the status (1 = taken), checksum.
std::vector<uint8_t> EncodeWriteNetResult(const Mac& mac, uint8_t status);

// 55, length, 09, the MAC, the block, checksum.
std::vector<uint8_t> EncodeDeviceParamReply(const Mac& mac, std::span<const uint8_t> block);

// The reply to a write: block 02 80 00.
std::vector<uint8_t> EncodeDeviceParamWriteAck(const Mac& mac);

// 55 00 07, the command, the MAC, checksum: the plain acknowledgement for
// commands whose reply carries nothing else.
std::vector<uint8_t> EncodeModuleAck(uint8_t command, const Mac& mac);

} // namespace velqor
