#pragma once
// Byte tables and frames for every test that builds or inspects frames by hand:
// tables written as hex text, frames with a checksum computed here (not by the
// code under test), and guarded buffers. No gtest, so that any program can use it.

#include "ConfigFrame.h"
#include "Hex.h"
#include "Mac.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velqor::test {

using Bytes = std::vector<uint8_t>;

// "AA 00 01 02 02" -> {0xAA, 0x00, 0x01, 0x02, 0x02}. Blanks and line breaks
// separate nothing but readability; a table with any other non-digit, or an odd
// number of digits, is a mistake in the test and throws.
inline Bytes Hex(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (c != ' ' && c != '\n')
            digits += c;
    auto bytes = ParseHex(digits);
    if (!bytes)
        throw std::invalid_argument("bad or odd hex table: " + std::string(text));
    return std::move(*bytes);
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes Text(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Low 8 bits of the sum of bytes 3 to the end: the checksum a frame ending here needs.
inline uint8_t ChecksumOf(const Bytes& frameWithoutChecksum) {
    unsigned sum = 0;
    for (size_t i = 3; i < frameWithoutChecksum.size(); ++i)
        sum += frameWithoutChecksum[i];
    return static_cast<uint8_t>(sum);
}

inline Bytes WithChecksum(Bytes frame) {
    const uint8_t sum = ChecksumOf(frame);
    frame.push_back(sum);
    return frame;
}

// The frame with its byte at size - 1 made the checksum of the bytes before it:
// the first size bytes are then a datagram cut short whose envelope is still
// right, so only its size can get it refused. The bytes after stay as they were.
// A cut shorter than five bytes has no checksum to fix and is left alone.
inline Bytes ChecksumAt(Bytes frame, size_t size) {
    if (size >= 5 && size <= frame.size()) {
        const Bytes before(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(size - 1));
        frame[size - 1] = ChecksumOf(before);
    }
    return frame;
}

// lead, length field as given (high byte first), command, payload, checksum.
inline Bytes FrameWithLength(uint8_t lead, uint16_t lengthField, uint8_t command,
                             const Bytes& payload) {
    Bytes f{lead, static_cast<uint8_t>(lengthField >> 8), static_cast<uint8_t>(lengthField),
            command};
    f.insert(f.end(), payload.begin(), payload.end());
    return WithChecksum(std::move(f));
}

// A frame whose length field matches its payload.
inline Bytes Frame(uint8_t lead, uint8_t command, const Bytes& payload) {
    return FrameWithLength(lead, static_cast<uint16_t>(payload.size() + 1), command, payload);
}

inline Bytes MacBytes(const Mac& mac) {
    return Bytes(mac.begin(), mac.end());
}

// A CMD_READ_NET reply from mac carrying the given record bytes (300 in a whole one).
inline Bytes ReadNetReplyFrame(const Mac& mac, const Bytes& record, uint16_t lengthField = 307) {
    return FrameWithLength(LEAD_REPLY, lengthField, CMD_READ_NET, Concat({MacBytes(mac), record}));
}

// A CMD_DEVICE_PARAMS reply from mac: the given length field, the MAC, what follows
// it as given (a parameter block, padding), and a right checksum.
inline Bytes DeviceParamReplyFrame(uint16_t lengthField, const Mac& mac, const Bytes& afterMac) {
    return FrameWithLength(LEAD_REPLY, lengthField, CMD_DEVICE_PARAMS,
                           Concat({MacBytes(mac), afterMac}));
}

// What the tool takes from a datagram with decode: nothing unless its envelope
// is a reply's.
template <typename Decode>
auto DecodeReplyDatagram(std::span<const uint8_t> datagram, Decode decode)
    -> decltype(decode(std::declval<const FrameView&>())) {
    const auto frame = ParseFrame(datagram, LEAD_REPLY);
    if (!frame)
        return std::nullopt;
    return decode(*frame);
}

inline constexpr uint8_t kGuard = 0x41; // 'A': not zero, so it would extend a name

// The bytes inside a larger buffer of guard bytes. A decoder given span() that
// read before or past it would see guards and give a different result.
class Guarded {
public:
    explicit Guarded(const Bytes& bytes, uint8_t guard = kGuard)
        : m_buffer(kPad + bytes.size() + kPad, guard), m_size(bytes.size()) {
        std::copy(bytes.begin(), bytes.end(), m_buffer.begin() + kPad);
    }
    std::span<const uint8_t> span() const { return {m_buffer.data() + kPad, m_size}; }
    // The first count bytes only: a datagram cut short with its tail still in memory.
    std::span<const uint8_t> first(size_t count) const { return span().first(count); }

private:
    static constexpr size_t kPad = 400;
    Bytes m_buffer;
    size_t m_size;
};

inline std::string HexText(std::span<const uint8_t> bytes) {
    return FormatHex(bytes, " ");
}

} // namespace velqor::test
