#pragma once
// Any datagram received on the configuration port, taken apart as a reply to the
// tool. Which request a reply answers is decided above this layer.

#include "Discovery.h"
#include "NetParamRecord.h"
#include "ParamBlock.h"

#include <cstdint>
#include <optional>
#include <span>
#include <variant>

namespace velqor {

// A valid reply the tool takes nothing from: commands 0x06 and 0x0F, codes not in
// the catalogue, and device parameter replies that give no result.
struct UnhandledReply {
    uint8_t command = 0;

    bool operator==(const UnhandledReply&) const = default;
};

using Reply =
    std::variant<DeviceEntry, ReadNetReply, WriteNetResult, DeviceParamReply, UnhandledReply>;

// Empty (dropped) for a datagram shorter than 5 bytes, a request, a bad checksum,
// a reply too short for the fields of its command, or a device parameter reply
// whose length field is 0.
[[nodiscard]] std::optional<Reply> DecodeReply(std::span<const uint8_t> datagram);

// Why DecodeReply drops the datagram; empty for a reply it decodes and for a
// request (another tool's, or the tool's own broadcast heard back).
// oversizeLength is the real size of a datagram received too long to keep
// whole (datagram then holds its first bytes), 0 otherwise.
[[nodiscard]] std::optional<FrameDrop> WhyDropped(std::span<const uint8_t> datagram,
                                                  size_t oversizeLength = 0);

} // namespace velqor
