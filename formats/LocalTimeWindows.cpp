#include "LocalTime.h"

namespace velqor::formats {

LocalTime LocalTimeAt(std::time_t seconds) {
    LocalTime local;
    ::localtime_s(&local.tm, &seconds);
    // struct tm has no offset here: the local fields read as if they were UTC,
    // less the moment itself.
    std::tm fields = local.tm;
    const std::time_t asIfUtc = ::_mkgmtime(&fields);
    if (asIfUtc != -1)
        local.offsetSeconds = static_cast<long>(asIfUtc - seconds);
    return local;
}

} // namespace velqor::formats
