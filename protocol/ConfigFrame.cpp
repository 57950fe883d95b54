#include "ConfigFrame.h"

namespace velqor {

uint8_t ByteSum(std::span<const uint8_t> bytes) {
    uint8_t sum = 0;
    for (uint8_t b : bytes)
        sum = static_cast<uint8_t>(sum + b);
    return sum;
}

const char* CommandNameOf(uint8_t command) {
    switch (command) {
    case CMD_SEARCH:
        return "search";
    case CMD_READ_NET:
        return "read-net";
    case CMD_WRITE_NET:
        return "write-net";
    case CMD_FACTORY_RESET:
        return "factory-reset";
    case CMD_DEVICE_PARAMS:
        return "device-params";
    case CMD_WRITE_MAC:
        return "write-mac";
    default:
        return nullptr;
    }
}

std::vector<uint8_t> EncodeFrame(uint8_t lead, uint8_t command, std::span<const uint8_t> payload) {
    const size_t length = payload.size() + 1;
    std::vector<uint8_t> frame;
    frame.reserve(payload.size() + 5);
    frame.push_back(lead);
    frame.push_back(static_cast<uint8_t>(length >> 8));
    frame.push_back(static_cast<uint8_t>(length));
    frame.push_back(command);
    frame.insert(frame.end(), payload.begin(), payload.end());
    frame.push_back(ByteSum(std::span<const uint8_t>(frame).subspan(3)));
    return frame;
}

bool HasValidEnvelope(std::span<const uint8_t> datagram, uint8_t lead) {
    if (datagram.size() < MIN_REPLY_SIZE || datagram[0] != lead)
        return false;
    const size_t n = datagram.size();
    return ByteSum(datagram.subspan(3, n - 4)) == datagram[n - 1];
}

uint16_t FrameLengthField(std::span<const uint8_t> datagram) {
    if (datagram.size() < 3)
        return 0;
    return static_cast<uint16_t>((datagram[1] << 8) | datagram[2]);
}

} // namespace velqor
