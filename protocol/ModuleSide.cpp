#include "ModuleSide.h"

#include "ByteReader.h"
#include "ConfigFrame.h"

#include <algorithm>
#include <array>

namespace velqor {

namespace {

Mac MacAt(std::span<const uint8_t> datagram, size_t offset) {
    Mac mac{};
    std::copy_n(datagram.begin() + static_cast<std::ptrdiff_t>(offset), mac.size(), mac.begin());
    return mac;
}

std::vector<uint8_t> EncodeReply(uint8_t command, std::span<const uint8_t> payload) {
    return EncodeFrame(LEAD_REPLY, command, payload);
}

// Payload of a reply that begins with the MAC: the MAC, then the rest.
std::vector<uint8_t> MacPayload(const Mac& mac, std::span<const uint8_t> rest) {
    std::vector<uint8_t> payload(mac.begin(), mac.end());
    payload.insert(payload.end(), rest.begin(), rest.end());
    return payload;
}

} // namespace

bool CommandAddressesModule(uint8_t command) {
    switch (command) {
    case CMD_READ_NET:
    case CMD_WRITE_NET:
    case CMD_FACTORY_RESET:
    case CMD_DEVICE_PARAMS:
    case CMD_WRITE_MAC:
        return true;
    default:
        return false;
    }
}

std::optional<ModuleRequest> DecodeModuleRequest(std::span<const uint8_t> datagram) {
    if (!HasValidEnvelope(datagram, LEAD_REQUEST))
        return std::nullopt;
    ModuleRequest request;
    request.command = datagram[3];
    if (!CommandAddressesModule(request.command) || datagram.size() < ADDRESSED_REQUEST_MIN_SIZE)
        return request;
    request.mac = MacAt(datagram, 4);

    switch (request.command) {
    case CMD_WRITE_NET:
        if (datagram.size() == NET_FRAME_SIZE) {
            NetParamRecord record;
            const auto block = datagram.subspan(NET_FRAME_RECORD_OFFSET, NET_RECORD_SIZE);
            std::copy(block.begin(), block.end(), record.bytes.begin());
            request.netRecord = record;
        }
        break;
    case CMD_WRITE_MAC:
        if (datagram.size() >= WRITE_MAC_REQUEST_SIZE)
            request.newMac = MacAt(datagram, 10);
        break;
    case CMD_DEVICE_PARAMS: {
        // The length field counts the command byte and the MAC before the block.
        const uint16_t lengthField = FrameLengthField(datagram);
        const size_t available = datagram.size() - ADDRESSED_REQUEST_MIN_SIZE;
        const size_t blockLength =
            lengthField > 7 ? std::min<size_t>(lengthField - 7u, available) : 0;
        const auto block = datagram.subspan(PARAM_FRAME_BLOCK_OFFSET, blockLength);
        request.paramBlock.assign(block.begin(), block.end());
        break;
    }
    default:
        break;
    }
    return request;
}

uint16_t ParamBlockOperation(std::span<const uint8_t> block) {
    if (block.size() < PARAM_BLOCK_HEADER)
        return 0;
    return ByteReader(block).u16le();
}

std::optional<DeviceParamList> DecodeParamReadRequest(std::span<const uint8_t> block) {
    if (ParamBlockOperation(block) != PARAM_OP_READ)
        return std::nullopt;
    ByteReader reader(block, 2);
    const uint8_t count = reader.u8();
    DeviceParamList list;
    for (unsigned i = 0; i < count; ++i) {
        const uint16_t id = reader.u16le();
        if (!reader.ok())
            return std::nullopt;
        list.append(id);
    }
    return list;
}

bool ApplyParamWriteRequest(std::span<const uint8_t> block, DeviceParamStore& store) {
    if (ParamBlockOperation(block) != PARAM_OP_WRITE)
        return false;
    return ApplyParamElements(block, store);
}

uint16_t BuildParamReadReplyBlock(const DeviceParamList& list, const DeviceParamStore& store,
                                  std::span<uint8_t, PARAM_BLOCK_MAX> out) {
    // The elements are those of a write request; only the operation word differs.
    const uint16_t length = BuildDeviceParamBlock(PARAM_OP_WRITE, list, store, out);
    PutU16le(out.data(), PARAM_OP_READ);
    return length;
}

std::vector<uint8_t> EncodeSearchReply(uint32_t address, const Mac& mac, uint16_t firmwareVersion,
                                       std::span<const uint8_t> nameCp936) {
    // Payload offsets are frame offsets minus 4.
    std::vector<uint8_t> payload(SEARCH_REPLY_NAME_OFFSET - 4, 0);
    PutU32le(payload.data() + 4, address);
    std::copy(mac.begin(), mac.end(), payload.begin() + 8);
    PutU16le(payload.data() + 14, firmwareVersion);
    payload.insert(payload.end(), nameCp936.begin(), nameCp936.end());
    payload.push_back(0);
    return EncodeReply(CMD_SEARCH, payload);
}

std::vector<uint8_t> EncodeReadNetReply(const Mac& mac, const NetParamRecord& record) {
    return EncodeReply(CMD_READ_NET, MacPayload(mac, record.bytes));
}

std::vector<uint8_t> EncodeWriteNetResult(const Mac& mac, uint8_t status) {
    const std::array<uint8_t, 1> rest{status};
    return EncodeReply(CMD_WRITE_NET, MacPayload(mac, rest));
}

std::vector<uint8_t> EncodeDeviceParamReply(const Mac& mac, std::span<const uint8_t> block) {
    return EncodeReply(CMD_DEVICE_PARAMS, MacPayload(mac, block));
}

std::vector<uint8_t> EncodeDeviceParamWriteAck(const Mac& mac) {
    std::array<uint8_t, PARAM_WRITE_ACK_BLOCK_SIZE> block{};
    PutU16le(block.data(), PARAM_OP_WRITE);
    return EncodeDeviceParamReply(mac, block);
}

std::vector<uint8_t> EncodeModuleAck(uint8_t command, const Mac& mac) {
    return EncodeReply(command, mac);
}

} // namespace velqor
