/*
 * Checks that FormatParamFloat writes finite floats as plain decimals, with at least one decimal
 * and just as many more as reading back the same float takes.
 */
#include "ValueText.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace velqor {
namespace {

struct FloatCase {
    float value;
    const char* text;
};

TEST(ValueText, ShowsOneDecimalUnlessTheFloatNeedsMoreToReadBack) {
    const FloatCase cases[] = {
        {30.0f, "30.0"},
        {-0.5f, "-0.5"},
        {0.0f, "0.0"},
        {25.25f, "25.25"},
        {0.25f, "0.25"},
        {0.1f, "0.1"},
        {12.3456f, "12.3456"},
        {1e-8f, "0.00000001"}, // never an exponent: the strict parser takes
                               // no exponent
        {-0.0f, "-0.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatParamFloat(c.value), c.text) << c.value;
}

TEST(ValueText, ShownTextReadsBackToTheSameBits) {
    const float values[] = {
        25.25f,          0.25f,       -273.15f, 1e-8f,   3.4e38f,
        1.17549435e-38f, 123456.789f, 0.3f,     -99.95f, std::numeric_limits<float>::denorm_min()};
    for (float value : values) {
        const std::string text = FormatParamFloat(value);
        // from_chars accepts an exponent as well, so the round trip below would not notice one.
        EXPECT_EQ(text.find('e'), std::string::npos) << text;
        float back = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
        ASSERT_EQ(ec, std::errc()) << text;
        // from_chars stops without an error at the first character it cannot use, so the end has
        // to be checked too.
        EXPECT_EQ(end, text.data() + text.size()) << text;
        // Compares bits, since == would take -0.0 for 0.0.
        EXPECT_EQ(std::memcmp(&back, &value, sizeof value), 0) << text;
    }
}

TEST(ValueText, NonFiniteValuesAreNamed) {
    // ParseStrictDecimal refuses these names, so such a value can be shown but not read back by
    // it.
    EXPECT_EQ(FormatParamFloat(std::nanf("")), "nan");
    EXPECT_EQ(FormatParamFloat(std::numeric_limits<float>::infinity()), "inf");
    EXPECT_EQ(FormatParamFloat(-std::numeric_limits<float>::infinity()), "-inf");
}

} // namespace
} // namespace velqor
