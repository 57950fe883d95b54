#pragma once
// A module's network settings, kept byte for byte in their 300-byte wire layout so
// that whatever the page does not show goes back to the module unchanged.

#include "ConfigFrame.h"
#include "Mac.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace velqor {

inline constexpr size_t NET_RECORD_SIZE = 300;
inline constexpr size_t CONNECTION_COUNT = 8;
inline constexpr size_t CONNECTION_ENTRY_SIZE = 34;
inline constexpr size_t TARGET_ADDRESS_FIELD = 30;
// Text bytes that fit before the terminator.
inline constexpr size_t TARGET_ADDRESS_MAX_TEXT = TARGET_ADDRESS_FIELD - 1;
inline constexpr size_t NET_FRAME_SIZE = 311;
inline constexpr size_t NET_FRAME_RECORD_OFFSET = FRAME_DATA_OFFSET;
inline constexpr size_t WRITE_NET_RESULT_MIN_SIZE = 11;

inline constexpr uint8_t IP_MODE_STATIC = 0x80;
inline constexpr uint8_t IP_MODE_DHCP = 0x00;
inline constexpr uint8_t WORK_MODE_SERVER = 0x53; // 'S'
inline constexpr uint8_t WORK_MODE_CLIENT = 0x43; // 'C'

static_assert(20 + CONNECTION_COUNT * CONNECTION_ENTRY_SIZE + 1 + 7 == NET_RECORD_SIZE);
static_assert(NET_FRAME_RECORD_OFFSET + NET_RECORD_SIZE + 1 == NET_FRAME_SIZE);

struct ConnectionEntry {
    uint16_t localPort = 0;
    uint16_t targetPort = 0;
    // Code page 936 text, NUL-terminated; bytes after the terminator are kept as they came.
    std::array<uint8_t, TARGET_ADDRESS_FIELD> targetAddress{};

    bool operator==(const ConnectionEntry&) const = default;
};

class NetParamRecord {
public:
    static constexpr size_t kIpMode = 0;
    static constexpr size_t kStaticIp = 1;
    static constexpr size_t kGateway = 5;
    static constexpr size_t kSubnetMask = 9;
    static constexpr size_t kCarriedA = 13;
    static constexpr size_t kMaxConnections = 19;
    static constexpr size_t kConnections = 20;
    static constexpr size_t kWorkMode = 292;
    static constexpr size_t kCarriedB = 293;
    static constexpr size_t kCarriedASize = 6;
    static constexpr size_t kCarriedBSize = 7;

    std::array<uint8_t, NET_RECORD_SIZE> bytes{};

    uint8_t ipMode() const { return bytes[kIpMode]; }
    void setIpMode(uint8_t v) { bytes[kIpMode] = v; }
    bool isStaticIp() const { return (ipMode() & 0x80) != 0; }

    // Addresses as a*2^24 + b*2^16 + c*2^8 + d, stored little-endian (d first).
    uint32_t staticIp() const { return u32At<kStaticIp>(); }
    void setStaticIp(uint32_t v) { setU32At<kStaticIp>(v); }
    uint32_t gateway() const { return u32At<kGateway>(); }
    void setGateway(uint32_t v) { setU32At<kGateway>(v); }
    uint32_t subnetMask() const { return u32At<kSubnetMask>(); }
    void setSubnetMask(uint32_t v) { setU32At<kSubnetMask>(v); }

    std::span<const uint8_t, kCarriedASize> carriedA() const {
        return std::span(bytes).subspan<kCarriedA, kCarriedASize>();
    }
    std::span<uint8_t, kCarriedASize> carriedA() {
        return std::span(bytes).subspan<kCarriedA, kCarriedASize>();
    }
    std::span<const uint8_t, kCarriedBSize> carriedB() const {
        return std::span(bytes).subspan<kCarriedB, kCarriedBSize>();
    }
    std::span<uint8_t, kCarriedBSize> carriedB() {
        return std::span(bytes).subspan<kCarriedB, kCarriedBSize>();
    }

    uint8_t maxConnections() const { return bytes[kMaxConnections]; }
    void setMaxConnections(uint8_t v) { bytes[kMaxConnections] = v; }
    uint8_t workMode() const { return bytes[kWorkMode]; }
    void setWorkMode(uint8_t v) { bytes[kWorkMode] = v; }

    // Entries 0 to 7; any other k reads as an empty entry and writes nothing.
    ConnectionEntry connection(size_t k) const;
    void setConnection(size_t k, const ConnectionEntry& entry);

    bool operator==(const NetParamRecord&) const = default;

private:
    template <size_t Offset> uint32_t u32At() const {
        static_assert(Offset + 4 <= NET_RECORD_SIZE);
        return static_cast<uint32_t>(bytes[Offset]) |
               (static_cast<uint32_t>(bytes[Offset + 1]) << 8) |
               (static_cast<uint32_t>(bytes[Offset + 2]) << 16) |
               (static_cast<uint32_t>(bytes[Offset + 3]) << 24);
    }
    template <size_t Offset> void setU32At(uint32_t v) {
        static_assert(Offset + 4 <= NET_RECORD_SIZE);
        for (size_t i = 0; i < 4; ++i)
            bytes[Offset + i] = static_cast<uint8_t>(v >> (8 * i));
    }
};

// A CMD_READ_NET reply: the module's MAC and its record, each target address
// terminated in its 30th byte.
struct ReadNetReply {
    Mac mac{};
    NetParamRecord record;

    bool operator==(const ReadNetReply&) const = default;
};

// Empty when the frame is too short to hold the whole record.
[[nodiscard]] std::optional<ReadNetReply> DecodeReadNetReply(const FrameView& frame);

// The 311-byte CMD_WRITE_NET request.
std::vector<uint8_t> EncodeWriteNetRequest(const NetParamRecord& record, const Mac& mac);

// A CMD_WRITE_NET result: the answering module and its status (1 = taken).
struct WriteNetResult {
    Mac mac{};
    uint8_t status = 0;

    bool operator==(const WriteNetResult&) const = default;
};

// Empty when the frame is too short for the status byte.
[[nodiscard]] std::optional<WriteNetResult> DecodeWriteNetResult(const FrameView& frame);

// The text of a target address field: the bytes before its first zero.
std::span<const uint8_t> TargetAddressText(const ConnectionEntry& entry);
// UTF-8 text as a target address field can hold it: code page 936, at most 29
// bytes, no zero byte. Empty when the text cannot be held whole.
[[nodiscard]] std::optional<std::vector<uint8_t>> TargetAddressBytes(std::string_view utf8);

// Puts text and its terminator into the field, keeping the bytes after the
// terminator. False, and nothing changed, when the text does not fit in 29 bytes.
[[nodiscard]] bool SetTargetAddressText(ConnectionEntry& entry, std::span<const uint8_t> text);

} // namespace velqor
