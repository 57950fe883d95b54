#pragma once
// The envelope every datagram on the configuration port shares:
// lead, 16-bit length (high byte first), command, payload, byte-sum checksum.

#include "CommandTable.h"
#include "Mac.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velqor {

inline constexpr uint16_t CONFIG_PORT = 1901;
inline constexpr size_t MAX_DATAGRAM = 1024;
// Shortest datagram looked at: lead, length, command, checksum and one more byte,
// so that a command byte always lies before the checksum.
inline constexpr size_t MIN_FRAME_SIZE = 5;

inline constexpr uint8_t LEAD_REQUEST = 0xAA;
inline constexpr uint8_t LEAD_REPLY = 0x55;

// Frame offsets shared by every command that addresses one module.
inline constexpr size_t FRAME_MAC_OFFSET = 4;
inline constexpr size_t FRAME_DATA_OFFSET = 10; // the command's own data, after the MAC
inline constexpr size_t ADDRESSED_FRAME_MIN_SIZE = FRAME_DATA_OFFSET + 1;

// Low 8 bits of the plain sum of the bytes.
uint8_t ByteSum(std::span<const uint8_t> bytes);

// lead, length = payload + 1 (high byte first), command, payload, checksum.
std::vector<uint8_t> EncodeFrame(uint8_t lead, uint8_t command, std::span<const uint8_t> payload);
inline std::vector<uint8_t> EncodeRequest(uint8_t command, std::span<const uint8_t> payload) {
    return EncodeFrame(LEAD_REQUEST, command, payload);
}

// A datagram whose envelope was checked. Every span points into the datagram.
struct FrameView {
    std::span<const uint8_t> datagram;
    uint8_t command = 0;
    // Bytes 1-2, high byte first. The datagram's own length locates the checksum;
    // only the device parameter frames read this field.
    uint16_t lengthField = 0;
    // Bytes 4 to n-2: between the command byte and the checksum.
    std::span<const uint8_t> payload;

    // Bytes 4-9, when the payload holds them.
    [[nodiscard]] std::optional<Mac> mac() const;
    // The payload after the MAC (frame offset 10 up to the checksum); empty when short.
    std::span<const uint8_t> data() const;
};

// Why a datagram gives the tool nothing, with the facts a front end words.
struct FrameDrop {
    enum class Why {
        TooShort,        // size < limit (MIN_FRAME_SIZE)
        TooLong,         // size > limit (MAX_DATAGRAM)
        NotThisProtocol, // firstByte is neither lead
        BadChecksum,     // the last byte is checksum, the bytes sum to sum
        ReplyTooShort,   // a reply of command shorter than limit, its decoder's minimum
        ZeroLengthField, // a device parameter reply whose length field is 0
    };
    Why why = Why::TooShort;
    size_t size = 0;
    size_t limit = 0;
    uint8_t firstByte = 0;
    uint8_t checksum = 0;
    uint8_t sum = 0;
    uint8_t command = 0;

    bool operator==(const FrameDrop&) const = default;
};

// What is wrong with the datagram's envelope, whatever its lead: too short,
// neither lead byte, or a bad checksum. Empty for a sound envelope.
[[nodiscard]] std::optional<FrameDrop> EnvelopeFault(std::span<const uint8_t> datagram);

// The frame, when the datagram's envelope is sound (EnvelopeFault) and it has
// the given lead byte.
[[nodiscard]] std::optional<FrameView> ParseFrame(std::span<const uint8_t> datagram, uint8_t lead);

} // namespace velqor
