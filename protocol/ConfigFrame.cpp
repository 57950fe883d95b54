#include "ConfigFrame.h"

#include "ByteReader.h"
#include "ByteWriter.h"

namespace velqor {

uint8_t ByteSum(std::span<const uint8_t> bytes) {
    uint8_t sum = 0;
    for (uint8_t b : bytes)
        sum = static_cast<uint8_t>(sum + b);
    return sum;
}

std::vector<uint8_t> EncodeFrame(uint8_t lead, uint8_t command, std::span<const uint8_t> payload) {
    ByteWriter frame(payload.size() + MIN_FRAME_SIZE);
    frame.u8(lead).u16be(static_cast<uint16_t>(payload.size() + 1)).u8(command).bytes(payload);
    // Skips the lead and both length bytes. Command 0x02 without payload becomes AA 00 01 02 02.
    frame.u8(ByteSum(frame.view().subspan(3)));
    return frame.take();
}

std::optional<Mac> FrameView::mac() const {
    if (payload.size() < MAC_SIZE)
        return std::nullopt;
    return MacFrom(payload.first<MAC_SIZE>());
}

std::span<const uint8_t> FrameView::data() const {
    return payload.size() > MAC_SIZE ? payload.subspan(MAC_SIZE) : std::span<const uint8_t>();
}

std::optional<FrameDrop> EnvelopeFault(std::span<const uint8_t> datagram) {
    const size_t n = datagram.size();
    if (n < MIN_FRAME_SIZE)
        return FrameDrop{.why = FrameDrop::Why::TooShort, .size = n, .limit = MIN_FRAME_SIZE};
    if (datagram[0] != LEAD_REQUEST && datagram[0] != LEAD_REPLY)
        return FrameDrop{
            .why = FrameDrop::Why::NotThisProtocol, .size = n, .firstByte = datagram[0]};
    const uint8_t sum = ByteSum(datagram.subspan(3, n - 4));
    if (sum != datagram[n - 1])
        return FrameDrop{
            .why = FrameDrop::Why::BadChecksum, .size = n, .checksum = datagram[n - 1], .sum = sum};
    return std::nullopt;
}

std::optional<FrameView> ParseFrame(std::span<const uint8_t> datagram, uint8_t lead) {
    if (EnvelopeFault(datagram) || datagram[0] != lead)
        return std::nullopt;
    const size_t n = datagram.size();
    ByteReader header(datagram, 1);
    FrameView frame;
    frame.datagram = datagram;
    frame.lengthField = header.u16be();
    frame.command = header.u8();
    frame.payload = datagram.subspan(4, n - 5);
    return frame;
}

} // namespace velqor
