// A batch plan: which address each module is planned to get, in which order,
// and which plans are refused. The run itself is BatchAddressingTest's.

#include "BatchAddressPlan.h"

#include <gtest/gtest.h>

#include <optional>
#include <variant>

namespace velqor::ops {
namespace {

constexpr uint32_t Ipv4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return uint32_t{a} << 24 | uint32_t{b} << 16 | uint32_t{c} << 8 | d;
}

Mac MacNo(uint8_t n) {
    // Only the last byte varies, so ascending n is also ascending MAC order, which the ByMac check
    // relies on.
    return Mac{0x02, 0x00, 0x00, 0x00, 0x00, n};
}

std::vector<Mac> Macs(uint8_t count) {
    std::vector<Mac> macs;
    for (uint8_t n = 1; n <= count; ++n)
        macs.push_back(MacNo(n));
    return macs;
}

TEST(BatchAddressPlan, GivesConsecutiveAddressesOncePerModule) {
    const BatchSettings settings{Ipv4(192, 168, 1, 10), Ipv4(255, 255, 255, 0),
                                 Ipv4(192, 168, 1, 1), 11};
    // The second module is listed through two adapters: planned once.
    const std::vector<Mac> listed{MacNo(1), MacNo(2), MacNo(2), MacNo(3)};
    // An address held elsewhere neither refuses the plan nor shifts it: .11 still goes to the
    // second module, with ipHeldByOther set.
    const uint32_t held[] = {Ipv4(192, 168, 1, 11)};
    const auto planned = PlanAddresses(listed, settings, held);
    ASSERT_TRUE(std::holds_alternative<std::vector<PlannedModule>>(planned));
    const auto& plan = std::get<std::vector<PlannedModule>>(planned);
    // The repeated MAC uses up neither an address nor a Modbus number: the third module gets .12
    // and 13, not .13 and 14.
    const std::vector<PlannedModule> expected{
        {MacNo(1), Ipv4(192, 168, 1, 10), settings.mask, settings.gateway, 11, false},
        {MacNo(2), Ipv4(192, 168, 1, 11), settings.mask, settings.gateway, 12, true},
        {MacNo(3), Ipv4(192, 168, 1, 12), settings.mask, settings.gateway, 13, false},
    };
    EXPECT_EQ(plan, expected);

    // By MAC, the addresses go up with the MACs whatever the list's order.
    const std::vector<Mac> shuffled{MacNo(3), MacNo(1), MacNo(3), MacNo(2)};
    BatchSettings byMac = settings;
    byMac.order = PlanOrder::ByMac;
    const auto sorted = PlanAddresses(shuffled, byMac);
    ASSERT_TRUE(std::holds_alternative<std::vector<PlannedModule>>(sorted));
    // No held addresses are passed this time, so the second module's flag must come out false.
    std::vector<PlannedModule> expectedByMac = expected;
    for (PlannedModule& planned : expectedByMac)
        planned.ipHeldByOther = false;
    EXPECT_EQ(std::get<std::vector<PlannedModule>>(sorted), expectedByMac);
    // A repeated MAC keeps its first place: 3, 1, 3, 2 becomes 3, 1, 2.
    EXPECT_EQ(PlanOrdered(shuffled, PlanOrder::AsListed),
              (std::vector<Mac>{MacNo(3), MacNo(1), MacNo(2)}));

    // Without a first Modbus address none is planned; a /31 has no edges to avoid.
    const auto pair =
        PlanAddresses(Macs(2), BatchSettings{Ipv4(10, 0, 0, 2), Ipv4(255, 255, 255, 254), 0, {}});
    ASSERT_TRUE(std::holds_alternative<std::vector<PlannedModule>>(pair));
    // Under this mask .2 and .3 are the whole subnet; .3 has its only host bit set and is still
    // given out.
    EXPECT_EQ(std::get<std::vector<PlannedModule>>(pair)[1].ip, Ipv4(10, 0, 0, 3));
    EXPECT_EQ(std::get<std::vector<PlannedModule>>(pair)[1].modbusAddress, std::nullopt);
}

TEST(BatchAddressPlan, RefusesAddressesAModuleCannotUse) {
    using Reason = PlanRefusal::Reason;
    const uint32_t slash24 = Ipv4(255, 255, 255, 0);
    struct Case {
        const char* what;
        uint8_t modules;
        BatchSettings settings;
        PlanRefusal refusal;
    };
    const Case cases[] = {
        {"no module", 0, {Ipv4(192, 168, 1, 10), slash24, 0, {}}, {Reason::NoModules}},
        {"holes in the mask",
         2,
         {Ipv4(192, 168, 1, 10), Ipv4(255, 0, 255, 0), 0, {}},
         {Reason::MaskNotContiguous, Ipv4(255, 0, 255, 0)}},
        {"past 255",
         3,
         {Ipv4(192, 168, 1, 254), Ipv4(255, 255, 0, 0), 0, {}},
         {Reason::PastLastOctet, Ipv4(192, 168, 1, 255)}},
        {"the subnet's broadcast",
         2,
         {Ipv4(192, 168, 1, 254), slash24, 0, {}},
         {Reason::SubnetEdge, Ipv4(192, 168, 1, 255)}},
        {"the subnet's own address",
         1,
         {Ipv4(192, 168, 1, 0), slash24, 0, {}},
         {Reason::SubnetEdge, Ipv4(192, 168, 1, 0)}},
        {"broadcast of a /25",
         3,
         {Ipv4(192, 168, 1, 126), Ipv4(255, 255, 255, 128), 0, {}},
         {Reason::SubnetEdge, Ipv4(192, 168, 1, 127)}},
        {"beyond a /32",
         2,
         {Ipv4(10, 0, 0, 1), Ipv4(255, 255, 255, 255), 0, {}},
         {Reason::OutsideSubnet, Ipv4(10, 0, 0, 2)}},
        {"loopback",
         1,
         {Ipv4(127, 0, 0, 5), slash24, 0, {}},
         {Reason::UnusableIp, Ipv4(127, 0, 0, 5)}},
        {"multicast",
         1,
         {Ipv4(224, 0, 0, 10), slash24, 0, {}},
         {Reason::UnusableIp, Ipv4(224, 0, 0, 10)}},
        {"the gateway",
         5,
         {Ipv4(192, 168, 1, 10), slash24, Ipv4(192, 168, 1, 12), {}},
         {Reason::GatewayIsPlanned, Ipv4(192, 168, 1, 12)}},
        {"Modbus 0", 1, {Ipv4(192, 168, 1, 10), slash24, 0, 0}, {Reason::ModbusOutOfRange, 0}},
        {"Modbus past 247",
         10,
         {Ipv4(192, 168, 1, 10), slash24, 0, 240},
         {Reason::ModbusOutOfRange, 249}},
    };
    for (const Case& c : cases) {
        // Ten modules from Modbus 240 end at 249, and the refusal carries that last number rather
        // than 248, the first one past the limit.
        const auto planned = PlanAddresses(Macs(c.modules), c.settings);
        // Checked first because std::get throws on the wrong alternative; a failure here also
        // skips the remaining cases.
        ASSERT_TRUE(std::holds_alternative<PlanRefusal>(planned)) << c.what;
        EXPECT_EQ(std::get<PlanRefusal>(planned), c.refusal) << c.what;
    }
}

} // namespace
} // namespace velqor::ops
