/*
 * Takes the fields and the offset from one localtime_r call, daylight saving included.
 */
#include "LocalTime.h"

namespace velqor::formats {

LocalTime LocalTimeAt(std::time_t seconds) {
    LocalTime local;
    ::localtime_r(&seconds, &local.tm);
    local.offsetSeconds = local.tm.tm_gmtoff;
    return local;
}

} // namespace velqor::formats
