#include "Calibration.h"

#include <algorithm>
#include <cmath>

namespace velqor::ops {

std::optional<SampleStats> StatsOf(std::span<const double> values) {
    if (values.empty())
        return std::nullopt;
    SampleStats stats;
    stats.count = values.size();
    double sum = 0.0;
    for (const double value : values)
        sum += value;
    stats.mean = sum / static_cast<double>(values.size());
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    stats.spread = *high - *low;
    double squares = 0.0;
    for (const double value : values)
        squares += (value - stats.mean) * (value - stats.mean);
    stats.stddev = std::sqrt(squares / static_cast<double>(values.size()));
    return stats;
}

float NewCalibration(float current, double reference, double mean) {
    const double wanted = static_cast<double>(current) + reference - mean;
    return static_cast<float>(std::round(wanted * 10.0) / 10.0);
}

Agreement AgreementOf(double mean, double reference, double tolerance) {
    Agreement agreement;
    agreement.difference = mean - reference;
    // The readings' own rounding (a tenth) must not tip an agreement on the edge.
    agreement.agrees = std::fabs(agreement.difference) <= tolerance + 1e-9;
    return agreement;
}

} // namespace velqor::ops
