#pragma once
// The envelope every datagram on the configuration port shares:
// lead, 16-bit length (high byte first), command, payload, byte-sum checksum.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace velqor {

inline constexpr uint16_t CONFIG_PORT = 1901;
inline constexpr size_t MAX_DATAGRAM = 1024;
// Shortest datagram the dispatcher looks at: lead, length, command, checksum.
inline constexpr size_t MIN_REPLY_SIZE = 5;

inline constexpr uint8_t LEAD_REQUEST = 0xAA;
inline constexpr uint8_t LEAD_REPLY = 0x55;

inline constexpr uint8_t CMD_SEARCH = 0x02;
inline constexpr uint8_t CMD_READ_NET = 0x03;
inline constexpr uint8_t CMD_WRITE_NET = 0x04;
inline constexpr uint8_t CMD_FACTORY_RESET = 0x06;
inline constexpr uint8_t CMD_DEVICE_PARAMS = 0x09;
inline constexpr uint8_t CMD_WRITE_MAC = 0x0F;

// Low 8 bits of the plain sum of the bytes.
uint8_t ByteSum(std::span<const uint8_t> bytes);

// "search", "read-net", "write-net", "factory-reset", "device-params",
// "write-mac"; nullptr for a code not in the catalogue.
const char* CommandNameOf(uint8_t command);

// lead, length = payload + 1 (high byte first), command, payload, checksum.
std::vector<uint8_t> EncodeFrame(uint8_t lead, uint8_t command, std::span<const uint8_t> payload);
inline std::vector<uint8_t> EncodeRequest(uint8_t command, std::span<const uint8_t> payload) {
    return EncodeFrame(LEAD_REQUEST, command, payload);
}

// True when the datagram has the given lead byte, is at least MIN_REPLY_SIZE
// long, and its last byte is the checksum of bytes 3 to n-2. The length field is
// not consulted: the datagram's own length locates the checksum.
bool HasValidEnvelope(std::span<const uint8_t> datagram, uint8_t lead);

// Length field (bytes 1-2, high byte first); only meaningful for a valid envelope.
uint16_t FrameLengthField(std::span<const uint8_t> datagram);

} // namespace velqor
