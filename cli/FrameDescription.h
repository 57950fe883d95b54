#pragma once
// What a frame seen on the configuration port says, for the monitor: requests as
// a module reads them, replies as the tool reads them.

#include "JsonFile.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace velqor::cli {

// {"direction": "request"|"reply"|"invalid", "command": name, "mac": ..., ...fields}
// oversizeLength is the real size of a datagram received too long to keep
// whole (datagram then holds its first bytes), 0 otherwise.
Json DescribeFrame(std::span<const uint8_t> datagram, size_t oversizeLength = 0);

// The description as one line of "key=value" words after direction and command,
// safe for a terminal (see TerminalSafe).
std::string DescriptionLine(const Json& description);

// Why the tool takes nothing from a datagram it received ("bad checksum ...",
// "too short ..."); empty for a reply it decodes and for a request (another
// tool's, or its own broadcast heard back).
std::optional<std::string> DropReason(std::span<const uint8_t> datagram, size_t oversizeLength = 0);

} // namespace velqor::cli
