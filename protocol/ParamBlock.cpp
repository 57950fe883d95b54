/*
 * Builds and parses the blocks that carry device parameters, and wraps them into requests or takes
 * them out of replies. Outgoing data runs from a parameter list, with values from the store,
 * through a block builder into a frame behind the MAC. Incoming data runs the other way: the
 * frame's length field bounds the block, and the operation word decides whether its elements are
 * parsed. Decoding leaves the store untouched; a caller passes the elements to ApplyParamElements
 * for that.
 */
#include "ParamBlock.h"

#include "ByteReader.h"
#include "ByteWriter.h"

namespace velqor {

std::vector<uint8_t> BuildValueBlock(uint16_t operation, const DeviceParamList& list,
                                     const DeviceParamStore& store) {
    // Room for the largest case, where an element takes seven bytes: two for the identifier, one
    // for the length and four for a float.
    ByteWriter block(PARAM_BLOCK_MAX);
    block.u16le(operation).u8(static_cast<uint8_t>(list.count));
    for (int32_t id : list.items()) {
        block.u16le(static_cast<uint16_t>(id)).u8(ParamValueLength(id));
        if (const float* f = store.floatField(id))
            block.f32le(*f);
        else if (const uint8_t* b = store.byteField(id))
            block.u8(*b);
    }
    return block.take();
}

// Only a write takes values from the store; a read uses the list alone.
std::optional<std::vector<uint8_t>> BuildDeviceParamBlock(uint16_t operation,
                                                          const DeviceParamList& list,
                                                          const DeviceParamStore& store) {
    if (operation == PARAM_OP_WRITE)
        return BuildValueBlock(operation, list, store);
    if (operation != PARAM_OP_READ)
        return std::nullopt;
    ByteWriter block(PARAM_BLOCK_HEADER + 2 * list.count);
    block.u16le(operation).u8(static_cast<uint8_t>(list.count));
    for (int32_t id : list.items())
        block.u16le(static_cast<uint16_t>(id));
    return block.take();
}

// The first element starts at byte 3. A float element with length 4 takes 3 + 4 = 7 bytes, so the
// next one starts at byte 10.
std::optional<std::vector<ParamElement>> DecodeParamElements(std::span<const uint8_t> block) {
    ByteReader reader(block, 2);
    const uint8_t count = reader.u8();
    if (!reader.ok())
        return std::nullopt;
    std::vector<ParamElement> elements;
    for (unsigned i = 0; i < count; ++i) {
        const size_t start = reader.position();
        const uint16_t id = reader.u16le();
        const uint8_t length = reader.u8();
        // A separate reader takes the value, so reading it by type leaves the main reader where it
        // was.
        ByteReader value(block, reader.position());
        switch (ParamTypeOf(id)) {
        case ParamType::Float:
            elements.push_back({id, value.u32le()});
            break;
        case ParamType::U8:
            elements.push_back({id, value.u8()});
            break;
        case ParamType::Unknown:
            break;
        }
        if (!value.ok())
            return std::nullopt;
        // Counts from the element's start, so the stated length decides even where the type's own
        // size differs.
        reader.seek(start + 3 + length);
        if (!reader.ok())
            return std::nullopt;
    }
    return elements;
}

void ApplyParamElements(std::span<const ParamElement> elements, DeviceParamStore& store) {
    for (const ParamElement& element : elements) {
        if (float* f = store.floatField(element.id))
            *f = FloatFromBits(element.bits);
        else if (uint8_t* b = store.byteField(element.id))
            *b = static_cast<uint8_t>(element.bits);
    }
}

std::vector<int32_t> ElementIds(std::span<const ParamElement> elements) {
    std::vector<int32_t> ids;
    ids.reserve(elements.size());
    for (const ParamElement& element : elements)
        ids.push_back(element.id);
    return ids;
}

// An operation other than a read comes back with no elements and no error, so the caller has to
// judge the operation word.
std::optional<ParamBlock> DecodeParamBlock(std::span<const uint8_t> block) {
    if (block.size() < PARAM_BLOCK_HEADER)
        return std::nullopt;
    ParamBlock decoded;
    decoded.operation = ByteReader(block).u16le();
    if (decoded.operation != PARAM_OP_READ)
        return decoded;
    auto elements = DecodeParamElements(block);
    if (!elements)
        return std::nullopt;
    decoded.elements = std::move(*elements);
    return decoded;
}

std::optional<DeviceParamReply> DecodeDeviceParamReply(const FrameView& frame) {
    // Must come before the subtraction, whose negative result would become a huge size_t.
    if (frame.lengthField < PARAM_LENGTH_BEFORE_BLOCK)
        return std::nullopt;
    const size_t blockLength = frame.lengthField - PARAM_LENGTH_BEFORE_BLOCK;
    const size_t payloadEnd = frame.datagram.size() - 1; // the checksum is not block data
    // With a length field of 21 the block has 14 bytes and ends at offset 24, so the datagram
    // needs at least 25 bytes with its checksum.
    if (PARAM_FRAME_BLOCK_OFFSET + blockLength > payloadEnd)
        return std::nullopt;
    const auto block =
        DecodeParamBlock(frame.datagram.subspan(PARAM_FRAME_BLOCK_OFFSET, blockLength));
    if (!block)
        return std::nullopt;
    DeviceParamReply reply;
    reply.mac = *frame.mac(); // the block starts after it, so the MAC is there
    switch (block->operation) {
    case PARAM_OP_READ:
        reply.kind = DeviceParamReplyKind::ReadCompleted;
        reply.elements = block->elements;
        return reply;
    case PARAM_OP_WRITE:
        reply.kind = DeviceParamReplyKind::WriteAcknowledged;
        return reply;
    default:
        return std::nullopt;
    }
}

std::vector<uint8_t> EncodeDeviceParamRequest(const Mac& mac, uint16_t operation,
                                              const DeviceParamList& list,
                                              const DeviceParamStore& store) {
    ByteWriter payload(MAC_SIZE + PARAM_BLOCK_MAX);
    payload.bytes(mac);
    if (const auto block = BuildDeviceParamBlock(operation, list, store))
        payload.bytes(*block);
    return EncodeRequest(CMD_DEVICE_PARAMS, payload.view());
}

} // namespace velqor
