#pragma once
// The search request and reply, and the request for a module's network record.

#include "ConfigFrame.h"
#include "Mac.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velqor {

// Shortest search reply we list: envelope, address, MAC, firmware and the two
// unread bytes before the name.
inline constexpr size_t SEARCH_REPLY_MIN_SIZE = 22;
inline constexpr size_t SEARCH_REPLY_NAME_OFFSET = 22;

struct DeviceEntry {
    uint32_t address = 0;    // a.b.c.d as a*2^24 + ... + d
    std::string addressText; // "a.b.c.d"
    Mac mac{};
    uint16_t firmwareVersion = 0;
    std::string name; // UTF-8, decoded from code page 936

    bool operator==(const DeviceEntry&) const = default;
};

// AA 00 01 02 02
std::vector<uint8_t> EncodeSearchRequest();

// A search reply whose envelope was checked. Empty when the datagram is too
// short to hold the fields. The name ends at its zero byte or before the checksum.
[[nodiscard]] std::optional<DeviceEntry> DecodeSearchReply(const FrameView& frame);

// AA 00 07 03, the MAC, checksum: 11 bytes.
std::vector<uint8_t> EncodeReadNetRequest(const Mac& mac);

} // namespace velqor
