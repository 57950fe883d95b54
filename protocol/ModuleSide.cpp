/*
 * Plays the module's end of the exchange. DecodeModuleRequest yields the command and the fields it
 * carries, but keeps a parameter block raw; DecodeParamReadRequest or DecodeParamWriteRequest then
 * decodes it, according to its operation word. Replies go the opposite way: a payload is
 * assembled, often by MacPayload, and EncodeReply wraps it with the reply lead.
 */
#include "ModuleSide.h"

#include "ByteReader.h"
#include "ByteWriter.h"

#include <algorithm>

namespace velqor {

namespace {

std::vector<uint8_t> EncodeReply(uint8_t command, std::span<const uint8_t> payload) {
    return EncodeFrame(LEAD_REPLY, command, payload);
}

// Payload of a reply that begins with the MAC: the MAC, then the rest.
std::vector<uint8_t> MacPayload(const Mac& mac, std::span<const uint8_t> rest) {
    ByteWriter payload(MAC_SIZE + rest.size());
    payload.bytes(mac).bytes(rest);
    return payload.take();
}

} // namespace

std::optional<ModuleRequest> DecodeModuleRequest(std::span<const uint8_t> datagram) {
    const auto frame = ParseFrame(datagram, LEAD_REQUEST);
    if (!frame)
        return std::nullopt;
    ModuleRequest request;
    request.command = frame->command;
    const CommandInfo* command = FindCommand(frame->command);
    // An unknown command or a short frame still gives a request with just the command set, so
    // callers must test mac before using it.
    if (!command || !command->addressesModule || datagram.size() < ADDRESSED_FRAME_MIN_SIZE)
        return request;
    request.mac = frame->mac();

    switch (request.command) {
    case CMD_WRITE_NET:
        // Only the exact size counts as a complete record. The bytes are copied as they came,
        // without the address terminators that DecodeReadNetReply forces.
        if (datagram.size() == NET_FRAME_SIZE) {
            NetParamRecord record;
            const auto block = datagram.subspan(NET_FRAME_RECORD_OFFSET, NET_RECORD_SIZE);
            std::copy(block.begin(), block.end(), record.bytes.begin());
            request.netRecord = record;
        }
        break;
    case CMD_WRITE_MAC:
        // 17 bytes are 4 of header, two MACs and the checksum, so data() then holds the six bytes
        // that first<MAC_SIZE>() requires.
        if (datagram.size() >= WRITE_MAC_REQUEST_SIZE)
            request.newMac = MacFrom(frame->data().first<MAC_SIZE>());
        break;
    case CMD_DEVICE_PARAMS: {
        const auto data = frame->data();
        // Comparing before subtracting keeps a small length field from giving a bogus size. If the
        // field announces 9 block bytes but data() has 5, the block gets 5 and the mismatch is not
        // reported.
        const size_t blockLength =
            frame->lengthField > PARAM_LENGTH_BEFORE_BLOCK
                ? std::min<size_t>(frame->lengthField - PARAM_LENGTH_BEFORE_BLOCK, data.size())
                : 0;
        request.paramBlock.assign(data.begin(),
                                  data.begin() + static_cast<std::ptrdiff_t>(blockLength));
        break;
    }
    default:
        break;
    }
    return request;
}

std::optional<uint16_t> ParamBlockOperation(std::span<const uint8_t> block) {
    if (block.size() < PARAM_BLOCK_HEADER)
        return std::nullopt;
    return ByteReader(block).u16le();
}

std::optional<DeviceParamList> DecodeParamReadRequest(std::span<const uint8_t> block) {
    // An empty optional never equals the constant, so a block shorter than its header is rejected
    // here too.
    if (ParamBlockOperation(block) != PARAM_OP_READ)
        return std::nullopt;
    ByteReader reader(block, 2);
    const uint8_t count = reader.u8();
    DeviceParamList list;
    // A count of 3 with only two identifiers present fails on the third read and discards the
    // whole list; bytes after the counted identifiers are ignored.
    for (unsigned i = 0; i < count; ++i) {
        const uint16_t id = reader.u16le();
        if (!reader.ok())
            return std::nullopt;
        (void)list.append(id); // a full list keeps the first hundred
    }
    return list;
}

std::optional<std::vector<ParamElement>> DecodeParamWriteRequest(std::span<const uint8_t> block) {
    if (ParamBlockOperation(block) != PARAM_OP_WRITE)
        return std::nullopt;
    return DecodeParamElements(block);
}

std::vector<uint8_t> BuildParamReadReplyBlock(const DeviceParamList& list,
                                              const DeviceParamStore& store) {
    return BuildValueBlock(PARAM_OP_READ, list, store);
}

std::vector<uint8_t> EncodeSearchReply(uint32_t address, const Mac& mac, uint16_t firmwareVersion,
                                       std::span<const uint8_t> nameCp936) {
    ByteWriter payload(SEARCH_REPLY_NAME_OFFSET + nameCp936.size());
    // The payload starts at byte 4 of the datagram: four zeros put the address at byte 8, and the
    // last two bring the name to byte 22, where DecodeSearchReply looks for them.
    payload.zeros(4).u32le(address).bytes(mac).u16le(firmwareVersion).zeros(2);
    payload.bytes(nameCp936).u8(0);
    return EncodeReply(CMD_SEARCH, payload.view());
}

std::vector<uint8_t> EncodeReadNetReply(const Mac& mac, const NetParamRecord& record) {
    return EncodeReply(CMD_READ_NET, MacPayload(mac, record.bytes));
}

std::vector<uint8_t> EncodeWriteNetResult(const Mac& mac, uint8_t status) {
    const uint8_t rest[] = {status};
    return EncodeReply(CMD_WRITE_NET, MacPayload(mac, rest));
}

std::vector<uint8_t> EncodeDeviceParamReply(const Mac& mac, std::span<const uint8_t> block) {
    return EncodeReply(CMD_DEVICE_PARAMS, MacPayload(mac, block));
}

std::vector<uint8_t> EncodeDeviceParamWriteAck(const Mac& mac) {
    ByteWriter block(PARAM_WRITE_ACK_BLOCK_SIZE);
    block.u16le(PARAM_OP_WRITE).u8(0);
    return EncodeDeviceParamReply(mac, block.view());
}

std::vector<uint8_t> EncodeModuleAck(uint8_t command, const Mac& mac) {
    return EncodeReply(command, mac);
}

} // namespace velqor
