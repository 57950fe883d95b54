#include "Discovery.h"

#include "ByteReader.h"
#include "ConfigFrame.h"
#include "Text936.h"
#include "TextParsers.h"

#include <algorithm>

namespace velqor {

std::vector<uint8_t> EncodeSearchRequest() {
    return EncodeRequest(CMD_SEARCH, {});
}

std::optional<DeviceEntry> DecodeSearchReply(std::span<const uint8_t> datagram) {
    if (datagram.size() < SEARCH_REPLY_MIN_SIZE)
        return std::nullopt;
    ByteReader reader(datagram, 8);
    DeviceEntry entry;
    entry.address = reader.u32le();
    const auto mac = reader.bytes(entry.mac.size());
    std::copy(mac.begin(), mac.end(), entry.mac.begin());
    entry.firmwareVersion = reader.u16le();
    if (!reader.ok())
        return std::nullopt;
    entry.addressText = FormatDottedQuad(entry.address);

    const auto nameField = datagram.subspan(SEARCH_REPLY_NAME_OFFSET);
    const auto end = std::find(nameField.begin(), nameField.end(), uint8_t{0});
    entry.name = DecodeCp936(std::span<const uint8_t>(nameField.begin(), end));
    return entry;
}

std::vector<uint8_t> EncodeReadNetRequest(const Mac& mac) {
    return EncodeRequest(CMD_READ_NET, mac);
}

} // namespace velqor
