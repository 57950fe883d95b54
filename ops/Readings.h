#pragma once
// What a sample of a module's readings means, decided once for both front
// ends: where the poller reads a module (its Modbus-TCP target and the
// profile's registers), how a sample ended, and when a reading is stale.
// Each front end words ReadingState and the keys its own way.

#include "PollLoop.h"
#include "ProfileReads.h"
#include "SampleRing.h"

#include "ModbusCheck.h"
#include "ReadingProfile.h"

#include <chrono>
#include <optional>
#include <string_view>

namespace velqor::ops {

enum class ReadingState {
    Fresh,    // answered, both values decoded
    BadValue, // answered, but a register holds no number the profile decodes
    Waiting,  // not tried: a failed connection waits to be opened again
    Failed,   // no answer, an exception, ...: the sample's ending says which
};

// A reading older than this many periods is shown as stale.
inline constexpr int STALE_PERIODS = 3;

// Modules the window reads at once: a list of thousands must not open thousands of connections.
inline constexpr size_t MAX_WATCHED_MODULES = 1000;

// The poller's target for a module the Modbus-TCP check would read (ModbusTargetOf).
[[nodiscard]] modbus::PollTarget PollTargetOf(const modbus::CheckRequest& request,
                                              const formats::ReadingProfile& profile);

[[nodiscard]] ReadingState StateOf(const modbus::Sample& sample, const modbus::Reading& reading);

// The outcome as logs and velqorctl name it: "answers", "badValue", "waiting", or the
// check's ending key ("refused", "noAnswer", ...; CheckEndingKey).
[[nodiscard]] std::string_view ReadingOutcomeKey(const modbus::Sample& sample,
                                                 const modbus::Reading& reading);

// Whether a module's last fresh reading, taken at lastFresh, is too old at now.
[[nodiscard]] bool IsStale(std::optional<std::chrono::system_clock::time_point> lastFresh,
                           std::chrono::system_clock::time_point now,
                           std::chrono::milliseconds period);

} // namespace velqor::ops
