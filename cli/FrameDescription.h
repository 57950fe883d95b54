#pragma once
// What a frame seen on the configuration port says, for the monitor: requests as
// a module reads them, replies as the tool reads them.

#include "RecordJson.h"

#include <cstdint>
#include <span>
#include <string>

namespace velqor::cli {

// {"direction": "request"|"reply"|"invalid", "command": name, "mac": ..., ...fields}
Json DescribeFrame(std::span<const uint8_t> datagram);

// The description as one line of "key=value" words after direction and command.
std::string DescriptionLine(const Json& description);

} // namespace velqor::cli
