#pragma once
// What a register profile asks the poller to read, and the reading a sample
// gives by it. Pure: no sockets.

#include "PollLoop.h"
#include "SampleRing.h"

#include "ReadingProfile.h"

#include <optional>
#include <vector>

namespace velqor::modbus {

struct Reading {
    std::optional<double> temperature; // in the profile's unit; empty: no value
    std::optional<double> humidity;

    bool operator==(const Reading&) const = default;
};

// One read when both quantities sit in one table within MAX_SAMPLE_REGISTERS
// registers of each other, else two: temperature first.
[[nodiscard]] std::vector<PollRead> ProfileReads(const formats::ReadingProfile& profile);

// The values of a sample read with ProfileReads(profile); empty ones when it
// did not answer or its registers hold no number the profile decodes.
[[nodiscard]] Reading DecodeReading(const formats::ReadingProfile& profile, const Sample& sample);

} // namespace velqor::modbus
