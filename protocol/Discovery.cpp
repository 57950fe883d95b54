/*
 * Builds the requests that look for modules and ask one for its network record, and turns a search
 * reply into a DeviceEntry. Decoding checks the size once, reads the fixed fields in wire order
 * from byte 8, then takes the variable-length name.
 */
#include "Discovery.h"

#include "ByteReader.h"
#include "Text936.h"
#include "TextParsers.h"

#include <algorithm>

namespace velqor {

std::vector<uint8_t> EncodeSearchRequest() {
    return EncodeRequest(CMD_SEARCH, {});
}

std::optional<DeviceEntry> DecodeSearchReply(const FrameView& frame) {
    const std::span<const uint8_t> datagram = frame.datagram;
    if (datagram.size() < SEARCH_REPLY_MIN_SIZE)
        return std::nullopt;
    // The size check above covers every fixed field.
    ByteReader reader(datagram, 8);
    DeviceEntry entry;
    entry.address = reader.u32le();
    entry.mac = MacFrom(reader.bytes(MAC_SIZE).first<MAC_SIZE>());
    entry.firmwareVersion = reader.u16le();
    entry.addressText = FormatDottedQuad(entry.address);

    // For a 22-byte reply, size - 1 is 21, too short for subspan(22), so max holds the end at 22
    // and the name is empty. With 30 bytes the name field is bytes 22-28.
    const auto nameField = datagram.first(std::max(datagram.size() - 1, SEARCH_REPLY_NAME_OFFSET))
                               .subspan(SEARCH_REPLY_NAME_OFFSET);
    const auto end = std::find(nameField.begin(), nameField.end(), uint8_t{0});
    entry.name = DecodeCp936(std::span<const uint8_t>(nameField.begin(), end));
    return entry;
}

std::vector<uint8_t> EncodeReadNetRequest(const Mac& mac) {
    return EncodeRequest(CMD_READ_NET, mac);
}

} // namespace velqor
