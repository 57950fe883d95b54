// Values no module should get, and the odd ones that are only asked about.

#include "ValueChecks.h"

#include "Samples.h"
#include "TextParsers.h"

#include <gtest/gtest.h>

namespace velqor {
namespace {

// Expects octets of at most 255: nothing is masked, so a larger one would spill into its
// neighbour. The parameters are unsigned so that shifting 192 up by 24 bits stays defined.
uint32_t Ip(unsigned a, unsigned b, unsigned c, unsigned d) {
    return (a << 24) | (b << 16) | (c << 8) | d;
}

TEST(ValueChecks, StaticAddressesAModuleCannotUse) {
    struct Case {
        uint32_t address;
        bool usable;
    };
    const Case cases[] = {
        {Ip(192, 168, 0, 9), true},     {Ip(10, 0, 0, 1), true},
        {Ip(223, 255, 255, 254), true}, {Ip(1, 0, 0, 0), true},
        {Ip(0, 0, 0, 0), false},        {Ip(255, 255, 255, 255), false},
        {Ip(224, 0, 0, 1), false},      {Ip(239, 255, 255, 250), false},
        {Ip(127, 0, 0, 1), false},      {Ip(127, 255, 255, 254), false},
        {Ip(0, 1, 2, 3), false},        {Ip(0, 255, 255, 255), false},
        {Ip(240, 0, 0, 1), false},      {Ip(255, 255, 255, 254), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(IsUsableStaticIp(c.address), c.usable);
    }
}

TEST(ValueChecks, MasksMustHaveTheirOnesTogetherFromTheTop) {
    struct Case {
        uint32_t mask;
        bool contiguous;
    };
    const Case cases[] = {
        {Ip(255, 255, 255, 0), true},    {Ip(255, 255, 255, 252), true},
        {Ip(255, 255, 255, 255), true},  {Ip(0, 0, 0, 0), true},
        {Ip(128, 0, 0, 0), true},        {Ip(255, 0, 255, 0), false},
        {Ip(255, 255, 255, 1), false},   {Ip(0, 255, 255, 255), false},
        {Ip(255, 255, 254, 255), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(IsContiguousMask(c.mask), c.contiguous);
    }
}

TEST(ValueChecks, TheSubnetsOwnAndBroadcastAddressesAreItsEdges) {
    struct Case {
        uint32_t address;
        uint32_t mask;
        bool edge;
    };
    const Case cases[] = {
        {Ip(192, 168, 0, 255), Ip(255, 255, 255, 0), true},
        {Ip(192, 168, 0, 0), Ip(255, 255, 255, 0), true},
        {Ip(192, 168, 0, 1), Ip(255, 255, 255, 0), false},
        {Ip(192, 168, 0, 254), Ip(255, 255, 255, 0), false},
        {Ip(192, 168, 0, 255), Ip(255, 255, 254, 0), false},
        {Ip(192, 168, 1, 255), Ip(255, 255, 254, 0), true},
        {Ip(10, 0, 0, 127), Ip(255, 255, 255, 128), true},
        {Ip(10, 0, 0, 2), Ip(255, 255, 255, 252), false},
        {Ip(10, 0, 0, 3), Ip(255, 255, 255, 252), true},
        // A /31's two addresses and a /32's one are hosts.
        {Ip(10, 0, 0, 0), Ip(255, 255, 255, 254), false},
        {Ip(10, 0, 0, 1), Ip(255, 255, 255, 254), false},
        {Ip(10, 0, 0, 0), Ip(255, 255, 255, 255), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FormatDottedQuad(c.address) + "/" + FormatDottedQuad(c.mask));
        EXPECT_EQ(IsSubnetEdge(c.address, c.mask), c.edge);
    }
}

TEST(ValueChecks, ASubnetsHostsLieBetweenItsEdges) {
    const Subnet slash24 = SubnetOf(Ip(192, 168, 0, 77), Ip(255, 255, 255, 0));
    EXPECT_EQ(slash24.network, Ip(192, 168, 0, 0));
    EXPECT_EQ(slash24.broadcast, Ip(192, 168, 0, 255));
    EXPECT_EQ(slash24.firstHost, Ip(192, 168, 0, 1));
    EXPECT_EQ(slash24.lastHost, Ip(192, 168, 0, 254));
    // A /31 has nothing between its edges, so both of its addresses must come out as hosts, in
    // line with IsSubnetEdge.
    const Subnet slash31 = SubnetOf(Ip(10, 0, 0, 1), Ip(255, 255, 255, 254));
    EXPECT_EQ(slash31.firstHost, Ip(10, 0, 0, 0));
    EXPECT_EQ(slash31.lastHost, Ip(10, 0, 0, 1));
}

// The lowest bit of the first byte marks a group address: it is clear in 0x02 and 0x0A and set in
// 0x01, 0x33 and 0xFF. It is clear in the all-zero MAC too, which therefore needs a check of its
// own.
TEST(ValueChecks, ModuleMacsAreUnicastAndNotZero) {
    EXPECT_TRUE(IsUsableModuleMac({0x02, 0x00, 0x00, 0x00, 0x00, 0x01}));
    EXPECT_TRUE(IsUsableModuleMac({0x0A, 0x1B, 0x2C, 0x00, 0x00, 0x00}));
    EXPECT_FALSE(IsUsableModuleMac({}));
    EXPECT_FALSE(IsUsableModuleMac({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_FALSE(IsUsableModuleMac({0x01, 0x00, 0x5E, 0x00, 0x00, 0x01}));
    EXPECT_FALSE(IsUsableModuleMac({0x33, 0x33, 0x00, 0x00, 0x00, 0x01}));
}

TEST(ValueChecks, GatewayInsideOrOutsideTheSubnet) {
    EXPECT_TRUE(IsInSubnet(Ip(192, 168, 0, 1), Ip(192, 168, 0, 9), Ip(255, 255, 255, 0)));
    EXPECT_FALSE(IsInSubnet(Ip(192, 168, 1, 1), Ip(192, 168, 0, 9), Ip(255, 255, 255, 0)));
    EXPECT_TRUE(IsInSubnet(Ip(192, 168, 1, 1), Ip(192, 168, 0, 9), Ip(255, 255, 0, 0)));
}

TEST(ValueChecks, OddDeviceParametersAreNamedEachOnce) {
    const DeviceParamStore fine = test::WriteExampleStore();
    EXPECT_TRUE(OddDeviceParams(fine).empty());

    DeviceParamStore odd = fine;
    odd.tempLower = 40.0f;
    // Adds nothing to the expected list: 90 is a valid humidity and stays below the upper limit of
    // 120 set further down.
    odd.humLower = 90.0f;
    odd.tempHyst = -1.0f;
    odd.humHyst = -0.5f;
    odd.humUpper = 120.0f;
    // Comparing whole vectors also fixes the order of the oddities and catches one that is named
    // twice.
    EXPECT_EQ(OddDeviceParams(odd), (std::vector<ParamOddity>{ParamOddity::TempLowerAboveUpper,
                                                              ParamOddity::NegativeTempHysteresis,
                                                              ParamOddity::NegativeHumHysteresis,
                                                              ParamOddity::HumUpperOutOfRange}));
    // Starts again from the sound store, or the five changes above would still be reported.
    odd = fine;
    odd.humLower = -5.0f;
    EXPECT_EQ(OddDeviceParams(odd), std::vector<ParamOddity>{ParamOddity::HumLowerOutOfRange});
}

} // namespace
} // namespace velqor
