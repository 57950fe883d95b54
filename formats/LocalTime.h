#pragma once
// Local time with its offset from UTC, the platform's way (the logs' and the
// reports' times).

#include <ctime>

namespace velqor::formats {

struct LocalTime {
    std::tm tm{};
    long offsetSeconds = 0; // east of UTC: +28800 for UTC+8
};

LocalTime LocalTimeAt(std::time_t seconds);

} // namespace velqor::formats
