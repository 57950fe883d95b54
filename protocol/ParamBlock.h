#pragma once
// The tagged blocks that carry device parameters in CMD_DEVICE_PARAMS frames:
// operation word, count, then one element per identifier.

#include "ConfigFrame.h"
#include "DeviceParams.h"
#include "Mac.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velqor {

inline constexpr uint16_t PARAM_OP_READ = 0x8001;
inline constexpr uint16_t PARAM_OP_WRITE = 0x8002;

inline constexpr size_t PARAM_BLOCK_HEADER = 3;
inline constexpr size_t PARAM_BLOCK_MAX = PARAM_BLOCK_HEADER + 7 * PARAM_LIST_CAPACITY;
inline constexpr size_t PARAM_FRAME_BLOCK_OFFSET = FRAME_DATA_OFFSET;
// The length field counts the command byte and the MAC before the block.
inline constexpr uint16_t PARAM_LENGTH_BEFORE_BLOCK = 7;

// One value of a known parameter as it travelled: a float's bits, or a u8 in the
// low byte.
struct ParamElement {
    int32_t id = 0;
    uint32_t bits = 0;

    bool operator==(const ParamElement&) const = default;
};

// The block for PARAM_OP_READ (identifiers only) or PARAM_OP_WRITE (identifier,
// length and value each); empty for any other operation.
[[nodiscard]] std::optional<std::vector<uint8_t>>
BuildDeviceParamBlock(uint16_t operation, const DeviceParamList& list,
                      const DeviceParamStore& store);

// A block with this operation word whose elements carry values (identifier,
// length, value): a write request's form, which a module's read reply shares.
std::vector<uint8_t> BuildValueBlock(uint16_t operation, const DeviceParamList& list,
                                     const DeviceParamStore& store);

// The values of a block whose elements have the write form (count at byte 2,
// then identifier, length and value each), whatever its operation word. A value
// is read by its identifier's type; the length byte only says where the next
// element begins; unknown identifiers are skipped. Empty when an element runs
// past the block's end.
[[nodiscard]] std::optional<std::vector<ParamElement>>
DecodeParamElements(std::span<const uint8_t> block);

// Sets the store's fields in element order: a later value for the same
// identifier wins.
void ApplyParamElements(std::span<const ParamElement> elements, DeviceParamStore& store);
// The identifiers, in element order.
std::vector<int32_t> ElementIds(std::span<const ParamElement> elements);

struct ParamBlock {
    uint16_t operation = 0;
    // A read block's values; nothing else in another block is examined.
    std::vector<ParamElement> elements;
};

// Empty when the block cannot hold a header, or when a read block's element runs
// past its end.
[[nodiscard]] std::optional<ParamBlock> DecodeParamBlock(std::span<const uint8_t> block);

enum class DeviceParamReplyKind { ReadCompleted, WriteAcknowledged };

struct DeviceParamReply {
    Mac mac{};
    DeviceParamReplyKind kind = DeviceParamReplyKind::ReadCompleted;
    std::vector<ParamElement> elements; // a completed read's values

    bool operator==(const DeviceParamReply&) const = default;
};

// A CMD_DEVICE_PARAMS reply: its block starts at frame offset 10 and is as long
// as the length field says (less 7). Empty (no result) when the length field is
// below 7, the block does not lie wholly before the checksum, or the block is
// neither a completed read nor a write acknowledgement.
[[nodiscard]] std::optional<DeviceParamReply> DecodeDeviceParamReply(const FrameView& frame);

// The whole request frame: MAC and the block built for the operation (an
// operation other than read or write carries no block).
std::vector<uint8_t> EncodeDeviceParamRequest(const Mac& mac, uint16_t operation,
                                              const DeviceParamList& list,
                                              const DeviceParamStore& store);

} // namespace velqor
