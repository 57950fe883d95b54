// The calibration assistant's arithmetic and decision.

#include "Calibration.h"

#include <gtest/gtest.h>

#include <vector>

namespace velqor::ops {
namespace {

TEST(CalibrationTest, statsShallGiveMeanSpreadAndDeviation) {
    const std::vector<double> values{24.1, 24.3, 24.2, 24.2};
    const auto stats = StatsOf(values);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->count, 4u);
    EXPECT_NEAR(stats->mean, 24.2, 1e-9);
    EXPECT_NEAR(stats->spread, 0.2, 1e-9);
    // The deviations are -0.1, 0.1, 0 and 0, their squares sum to 0.02, and the root of 0.02 / 4
    // is 0.0707. The divisor is the count itself; dividing by 3 would give 0.0816.
    EXPECT_NEAR(stats->stddev, 0.0707107, 1e-6);
    // No values give no statistics, rather than a mean of zero.
    EXPECT_FALSE(StatsOf(std::vector<double>{}));
}

TEST(CalibrationTest, newCalibrationShallBeCurrentPlusReferenceMinusMeanToATenth) {
    struct Case {
        float current;
        double reference;
        double mean;
        float next;
    };
    // In the last case -2.0 - 10.0 + 12.04 leaves 0.04, which rounds to 0.0.
    const Case cases[] = {
        {-0.5f, 25.0, 24.37, 0.1f},  // reads 0.63 low: 0.13, to a tenth
        {0.0f, 20.0, 21.5, -1.5f},   // reads high
        {1.5f, 45.0, 45.0, 1.5f},    // agrees already
        {-2.0f, -10.0, -12.04, 0.0f} // below zero
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(NewCalibration(c.current, c.reference, c.mean), c.next) << c.mean;
}

// A difference of 0.2 still agrees and 0.3 does not. The difference is the mean minus the
// reference, so a mean above the reference gives a positive one.
TEST(CalibrationTest, agreementShallHoldWithinTheToleranceOnly) {
    EXPECT_TRUE(AgreementOf(25.1, 25.0, DEFAULT_TEMP_TOLERANCE).agrees);
    EXPECT_TRUE(AgreementOf(24.8, 25.0, DEFAULT_TEMP_TOLERANCE).agrees); // on the edge
    EXPECT_FALSE(AgreementOf(24.7, 25.0, DEFAULT_TEMP_TOLERANCE).agrees);
    EXPECT_FALSE(AgreementOf(46.1, 45.0, DEFAULT_HUM_TOLERANCE).agrees);
    EXPECT_NEAR(AgreementOf(46.1, 45.0, DEFAULT_HUM_TOLERANCE).difference, 1.1, 1e-9);
}

} // namespace
} // namespace velqor::ops
