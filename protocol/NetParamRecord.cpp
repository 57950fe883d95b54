#include "NetParamRecord.h"

#include "ByteReader.h"
#include "ConfigFrame.h"
#include "Text936.h"

#include <algorithm>

namespace velqor {

namespace {

size_t EntryOffset(size_t k) {
    return NetParamRecord::kConnections + k * CONNECTION_ENTRY_SIZE;
}

} // namespace

uint32_t NetParamRecord::u32At(size_t offset) const {
    return ByteReader(bytes, offset).u32le();
}

void NetParamRecord::setU32At(size_t offset, uint32_t v) {
    PutU32le(bytes.data() + offset, v);
}

ConnectionEntry NetParamRecord::connection(size_t k) const {
    ConnectionEntry entry;
    if (k >= CONNECTION_COUNT)
        return entry;
    ByteReader reader(bytes, EntryOffset(k));
    entry.localPort = reader.u16le();
    entry.targetPort = reader.u16le();
    const auto address = reader.bytes(TARGET_ADDRESS_FIELD);
    std::copy(address.begin(), address.end(), entry.targetAddress.begin());
    return entry;
}

void NetParamRecord::setConnection(size_t k, const ConnectionEntry& entry) {
    if (k >= CONNECTION_COUNT)
        return;
    uint8_t* p = bytes.data() + EntryOffset(k);
    PutU16le(p, entry.localPort);
    PutU16le(p + 2, entry.targetPort);
    std::copy(entry.targetAddress.begin(), entry.targetAddress.end(), p + 4);
}

bool DecodeReadNetReply(std::span<const uint8_t> datagram, const Mac& selectedMac,
                        NetParamRecord& record) {
    if (datagram.size() < NET_FRAME_SIZE)
        return false;
    if (!std::equal(selectedMac.begin(), selectedMac.end(), datagram.begin() + 4))
        return false;
    const auto block = datagram.subspan(NET_FRAME_RECORD_OFFSET, NET_RECORD_SIZE);
    std::copy(block.begin(), block.end(), record.bytes.begin());
    // The 30th address byte is never kept, so every address stays terminated.
    for (size_t k = 0; k < CONNECTION_COUNT; ++k)
        record.bytes[EntryOffset(k) + 4 + TARGET_ADDRESS_MAX_TEXT] = 0;
    return true;
}

std::array<uint8_t, NET_FRAME_SIZE> EncodeWriteNetRequest(const NetParamRecord& record,
                                                          const Mac& mac) {
    std::array<uint8_t, NET_FRAME_SIZE> frame{};
    constexpr uint16_t length = NET_FRAME_SIZE - 4;
    frame[0] = LEAD_REQUEST;
    frame[1] = static_cast<uint8_t>(length >> 8);
    frame[2] = static_cast<uint8_t>(length);
    frame[3] = CMD_WRITE_NET;
    std::copy(mac.begin(), mac.end(), frame.begin() + 4);
    std::copy(record.bytes.begin(), record.bytes.end(), frame.begin() + NET_FRAME_RECORD_OFFSET);
    frame[NET_FRAME_SIZE - 1] =
        ByteSum(std::span<const uint8_t>(frame).subspan(3, NET_FRAME_SIZE - 4));
    return frame;
}

std::optional<uint8_t> WriteNetResultStatus(std::span<const uint8_t> datagram) {
    if (datagram.size() < WRITE_NET_RESULT_MIN_SIZE)
        return std::nullopt;
    return datagram[10];
}

std::span<const uint8_t> TargetAddressText(const ConnectionEntry& entry) {
    const auto end = std::find(entry.targetAddress.begin(), entry.targetAddress.end(), uint8_t{0});
    return {entry.targetAddress.begin(), end};
}

std::optional<std::vector<uint8_t>> TargetAddressBytes(std::string_view utf8) {
    auto bytes = EncodeCp936(utf8);
    if (!bytes || bytes->size() > TARGET_ADDRESS_MAX_TEXT ||
        std::find(bytes->begin(), bytes->end(), uint8_t{0}) != bytes->end())
        return std::nullopt;
    return bytes;
}

bool SetTargetAddressText(ConnectionEntry& entry, std::span<const uint8_t> text) {
    if (text.size() > TARGET_ADDRESS_MAX_TEXT)
        return false;
    std::copy(text.begin(), text.end(), entry.targetAddress.begin());
    entry.targetAddress[text.size()] = 0;
    return true;
}

} // namespace velqor
