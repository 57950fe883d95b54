/*
 * Classifies one poll sample and names that class for the logs; ReadingOutcomeKey goes through
 * StateOf, so the key and the state agree.
 */
#include "Readings.h"

#include "CheckOutcome.h"

namespace velqor::ops {

modbus::PollTarget PollTargetOf(const modbus::CheckRequest& request,
                                const formats::ReadingProfile& profile) {
    return {request.host, request.port, request.unit, modbus::ProfileReads(profile)};
}

ReadingState StateOf(const modbus::Sample& sample, const modbus::Reading& reading) {
    // Tested before answered(), so a sample that was never tried is not counted as a failure.
    if (sample.waiting)
        return ReadingState::Waiting;
    if (!sample.answered())
        return ReadingState::Failed;
    return reading.temperature && reading.humidity ? ReadingState::Fresh : ReadingState::BadValue;
}

std::string_view ReadingOutcomeKey(const modbus::Sample& sample, const modbus::Reading& reading) {
    switch (StateOf(sample, reading)) {
    case ReadingState::Fresh:
        return "answers";
    case ReadingState::BadValue:
        return "badValue";
    case ReadingState::Waiting:
        return "waiting";
    case ReadingState::Failed:
        break;
    }
    return CheckEndingKey(sample.ending);
}

bool IsStale(std::optional<std::chrono::system_clock::time_point> lastFresh,
             std::chrono::system_clock::time_point now, std::chrono::milliseconds period) {
    // With a period of 10 s, a reading 30 s old still counts and one of 31 s is stale.
    return !lastFresh || now - *lastFresh > STALE_PERIODS * period;
}

} // namespace velqor::ops
