// The one rule for what a module's static IP, mask, gateway and Modbus-TCP port
// may be, as a table: what is refused, what is only asked about, and what
// passes. Every front end and the batch plan go by it.

#include "BatchAddressPlan.h"
#include "ValueRules.h"

#include "NetParamRecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velqor::ops {
namespace {

// Runs addresses, masks, gateways and ports through CheckNetRecord, CheckStaticAddress and
// PlanAddresses and compares what each objects to. A table row becomes a record in RecordOf,
// CheckNetRecord judges it, and RulesOf reduces the findings to a list of rules that must match
// the row exactly. The batch test expects a PlanRefusal with a reason and an address instead.
// Addresses are plain numbers with the first octet in the top byte, so Ip(192, 168, 0, 77) is
// 0xC0A8004D; an octet above 255 would spill into its neighbour.
constexpr uint32_t Ip(unsigned a, unsigned b, unsigned c, unsigned d) {
    return (a << 24) | (b << 16) | (c << 8) | d;
}

// Eight host bits remain, so the two edges of such a subnet end in .0 and .255.
constexpr uint32_t kSlash24 = Ip(255, 255, 255, 0);

// Rows fill the fields by position, and the defaults let most of them stop after rules. A row that
// sets ipMode must therefore spell out localPort and workMode first.
struct RecordCase {
    const char* what;
    uint32_t ip;
    uint32_t mask;
    uint32_t gateway;
    // The expected rules in the order they are reported; an empty list means the record passes.
    std::vector<Rule> rules;
    uint16_t localPort = 502;
    uint8_t workMode = WORK_MODE_SERVER;
    uint8_t ipMode = IP_MODE_STATIC;
};

NetParamRecord RecordOf(const RecordCase& c) {
    NetParamRecord record;
    record.setIpMode(c.ipMode);
    record.setStaticIp(c.ip);
    record.setSubnetMask(c.mask);
    record.setGateway(c.gateway);
    record.setWorkMode(c.workMode);
    // This entry is a local copy: the new port reaches the record only through setConnection, and
    // the entry's other fields go back as they were.
    ConnectionEntry entry = record.connection(0);
    entry.localPort = c.localPort;
    record.setConnection(0, entry);
    return record;
}

// Order and repeats are kept, so a rule reported twice or out of turn fails the comparison.
std::vector<Rule> RulesOf(const Findings& findings) {
    std::vector<Rule> rules;
    for (const Finding& finding : findings)
        rules.push_back(finding.rule);
    return rules;
}

TEST(AddressRules, ARecordIsJudgedByItsAddressMaskGatewayAndModbusPort) {
    const uint32_t gw = Ip(192, 168, 0, 1);
    const RecordCase cases[] = {
        {"a host of a /24", Ip(192, 168, 0, 77), kSlash24, gw, {}},
        {"the subnet's broadcast",
         Ip(192, 168, 0, 255),
         kSlash24,
         gw,
         {Rule::StaticIpIsSubnetEdge}},
        {"the subnet's own address",
         Ip(192, 168, 0, 0),
         kSlash24,
         gw,
         {Rule::StaticIpIsSubnetEdge}},
        {"x.x.x.255 is a host of a /23", Ip(192, 168, 0, 255), Ip(255, 255, 254, 0), gw, {}},
        {"either address of a /31", Ip(10, 0, 0, 0), Ip(255, 255, 255, 254), Ip(10, 0, 0, 1), {}},
        {"0.0.0.0", 0, kSlash24, gw, {Rule::UnusableStaticIp}},
        {"this network, 0/8", Ip(0, 1, 2, 3), kSlash24, Ip(0, 1, 2, 1), {Rule::UnusableStaticIp}},
        {"loopback",
         Ip(127, 0, 0, 1),
         Ip(255, 0, 0, 0),
         Ip(127, 0, 0, 2),
         {Rule::UnusableStaticIp}},
        {"multicast", Ip(224, 0, 0, 5), kSlash24, Ip(224, 0, 0, 1), {Rule::UnusableStaticIp}},
        {"reserved, 240/4", Ip(240, 0, 0, 1), kSlash24, Ip(240, 0, 0, 2), {Rule::UnusableStaticIp}},
        {"the limited broadcast", Ip(255, 255, 255, 255), kSlash24, gw, {Rule::UnusableStaticIp}},
        // Any gateway would be "in" the subnet of mask 0.0.0.0.
        {"mask 0.0.0.0", Ip(192, 168, 0, 77), 0, Ip(10, 0, 0, 1), {Rule::ZeroMask}},
        {"a mask with gaps",
         Ip(192, 168, 0, 77),
         Ip(255, 0, 255, 0),
         gw,
         {Rule::NonContiguousMask}},
        {"an unusable IP and mask", 0, 0, 0, {Rule::UnusableStaticIp, Rule::ZeroMask}},
        {"a gateway outside the subnet",
         Ip(192, 168, 0, 77),
         kSlash24,
         Ip(10, 0, 0, 1),
         {Rule::GatewayOutsideSubnet}},
        {"no gateway (0.0.0.0) is asked about",
         Ip(192, 168, 0, 77),
         kSlash24,
         0,
         {Rule::GatewayOutsideSubnet}},
        {"the gateway is the subnet's broadcast",
         Ip(192, 168, 0, 77),
         kSlash24,
         Ip(192, 168, 0, 255),
         {Rule::GatewayIsSubnetEdge}},
        {"the gateway is the subnet's own address",
         Ip(192, 168, 0, 77),
         kSlash24,
         Ip(192, 168, 0, 0),
         {Rule::GatewayIsSubnetEdge}},
        {"the gateway is the module itself",
         Ip(192, 168, 0, 77),
         kSlash24,
         Ip(192, 168, 0, 77),
         {Rule::GatewayIsStaticIp}},
        {"a server's Modbus-TCP port 0",
         Ip(192, 168, 0, 77),
         kSlash24,
         gw,
         {Rule::ModbusTcpPortZero},
         0},
        {"a client's local port 0 is its own affair",
         Ip(192, 168, 0, 77),
         kSlash24,
         gw,
         {},
         0,
         WORK_MODE_CLIENT},
        // Refusals come before questions, each in the record's order.
        {"a broadcast IP, a gateway elsewhere, port 0",
         Ip(192, 168, 0, 255),
         kSlash24,
         Ip(10, 0, 0, 1),
         {Rule::StaticIpIsSubnetEdge, Rule::ModbusTcpPortZero, Rule::GatewayOutsideSubnet},
         0},
        // On DHCP the static addresses wait unused; the port is used all the same.
        {"DHCP keeps whatever addresses", 0, 0, 0, {}, 502, WORK_MODE_SERVER, IP_MODE_DHCP},
        {"DHCP with port 0", 0, 0, 0, {Rule::ModbusTcpPortZero}, 0, WORK_MODE_SERVER, IP_MODE_DHCP},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Findings findings = CheckNetRecord(RecordOf(c), Mac{0x02, 0, 0, 0, 0, 1});
        EXPECT_EQ(RulesOf(findings), c.rules);
        for (const Finding& finding : findings) {
            // Of the rules in the table only this one is a question. A row with another rule that
            // merely asks would need this condition widened.
            const bool asked = finding.rule == Rule::GatewayOutsideSubnet;
            EXPECT_EQ(finding.severity(), asked ? Severity::Ask : Severity::Refuse);
        }
    }
}

TEST(AddressRules, EachFindingCarriesTheFactsItsWordsNeed) {
    const Findings edge = CheckStaticAddress(Ip(192, 168, 0, 255), kSlash24, Ip(192, 168, 0, 1));
    // The size is asserted, not just expected, because edge[0] must not be read from an empty
    // list.
    ASSERT_EQ(edge.size(), 1u);
    EXPECT_EQ(edge[0].field, "staticIp");
    EXPECT_EQ(edge[0].address, Ip(192, 168, 0, 255));
    EXPECT_EQ(edge[0].mask, kSlash24);

    const Findings gateway =
        CheckStaticAddress(Ip(10, 1, 2, 3), Ip(255, 255, 0, 0), Ip(10, 1, 255, 255));
    ASSERT_EQ(gateway.size(), 1u);
    EXPECT_EQ(gateway[0].field, "gateway");
    EXPECT_EQ(gateway[0].address, Ip(10, 1, 255, 255));

    // No port is set, so the one finding rests on a new record having local port 0. DHCP keeps the
    // unset addresses from adding findings of their own.
    NetParamRecord record;
    record.setIpMode(IP_MODE_DHCP);
    record.setWorkMode(WORK_MODE_SERVER);
    const Findings port = CheckNetRecord(record, Mac{});
    ASSERT_EQ(port.size(), 1u);
    EXPECT_EQ(port[0].field, "connections[0].localPort");
}

// The batch plan refuses by the same rule, in its own words.
TEST(AddressRules, ABatchPlanRefusesWhatASingleModuleIsRefused) {
    using Reason = PlanRefusal::Reason;
    const std::vector<Mac> two = {Mac{0x02, 0, 0, 0, 0, 1}, Mac{0x02, 0, 0, 0, 0, 2}};
    struct Case {
        const char* what;
        BatchSettings settings;
        PlanRefusal refusal;
    };
    // The number after the reason is the address at fault: the first module's IP or the gateway.
    // It is 0 when the mask is to blame.
    const Case cases[] = {
        {"mask 0.0.0.0", {Ip(192, 168, 0, 10), 0, 0, {}}, {Reason::ZeroMask, 0}},
        {"reserved, 240/4",
         {Ip(240, 0, 0, 1), kSlash24, 0, {}},
         {Reason::UnusableIp, Ip(240, 0, 0, 1)}},
        {"this network, 0/8",
         {Ip(0, 1, 2, 3), kSlash24, 0, {}},
         {Reason::UnusableIp, Ip(0, 1, 2, 3)}},
        {"the gateway is the subnet's broadcast",
         {Ip(192, 168, 0, 10), kSlash24, Ip(192, 168, 0, 255), {}},
         {Reason::GatewayIsSubnetEdge, Ip(192, 168, 0, 255)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto planned = PlanAddresses(two, c.settings);
        // PlanAddresses returns either a plan or a refusal. Stopping here on a plan keeps std::get
        // below from throwing.
        ASSERT_TRUE(std::holds_alternative<PlanRefusal>(planned));
        EXPECT_EQ(std::get<PlanRefusal>(planned), c.refusal);
    }
}

} // namespace
} // namespace velqor::ops
