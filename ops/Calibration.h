#pragma once
// The calibration assistant's arithmetic and decision, once for both front
// ends. A module adds its calibration value (the float device parameters
// tempCalib, humCalib, in the reading's unit) to what its sensor measures, so
// a module that reads `mean` where the reference says `reference` needs
//     new calibration = current + reference - mean.
// The steps (N samples, the write with read-back, N samples again) are the
// front end's; what they mean is decided here.

#include <cstddef>
#include <optional>
#include <span>

namespace velqor::ops {

inline constexpr size_t DEFAULT_CALIBRATION_SAMPLES = 10;
inline constexpr size_t MAX_CALIBRATION_SAMPLES = 1000;
inline constexpr double DEFAULT_TEMP_TOLERANCE = 0.2; // degrees Celsius
inline constexpr double DEFAULT_HUM_TOLERANCE = 1.0;  // percent RH
// A sample run that gives fewer good readings than asked is tried for at most
// this many times as many samples.
inline constexpr size_t CALIBRATION_SAMPLE_TRIES = 3;

struct SampleStats {
    size_t count = 0;
    double mean = 0.0;
    double spread = 0.0; // largest minus smallest
    double stddev = 0.0; // of the population
};
// Nothing for no values.
[[nodiscard]] std::optional<SampleStats> StatsOf(std::span<const double> values);

// current + reference - mean, rounded to the tenth the device page shows and
// writes back (so a later write from the page keeps it), as the float a module holds.
[[nodiscard]] float NewCalibration(float current, double reference, double mean);

struct Agreement {
    double difference = 0.0; // mean - reference
    bool agrees = false;     // |difference| within the tolerance
};
[[nodiscard]] Agreement AgreementOf(double mean, double reference, double tolerance);

} // namespace velqor::ops
