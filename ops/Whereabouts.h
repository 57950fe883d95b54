#pragma once
// Where a module answers now: the one rule the list, the pages, the batch and
// the Modbus-TCP check follow after a record was read or written.

#include "NetParamRecord.h"

#include <cstdint>
#include <optional>

namespace velqor::ops {

// By the record it holds: its static IP; on DHCP the address it was last
// heard at (lastHeard), which writing a record does not change; empty when
// that is not known.
[[nodiscard]] std::optional<uint32_t> AnswersAt(const NetParamRecord& record,
                                                std::optional<uint32_t> lastHeard = std::nullopt);

} // namespace velqor::ops
