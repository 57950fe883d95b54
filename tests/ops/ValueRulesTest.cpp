// The value rules beside the address rules: odd device parameters, a new MAC,
// an IP another listed module has, a plan's IPs, and the forms typed values
// must have. Each rule as a table of what passes, what is asked and what is
// refused.

#include "ValueRules.h"

#include "NetParamRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velqor::ops {
namespace {

constexpr uint32_t Ip(unsigned a, unsigned b, unsigned c, unsigned d) {
    return (a << 24) | (b << 16) | (c << 8) | d;
}

const Mac kSelf{0x02, 0, 0, 0, 0, 0x01};
const Mac kOther{0x02, 0, 0, 0, 0, 0x02};

// A module's sane settings: every limit below its upper one, humidity within 0 to 100.
DeviceParamStore Sane() {
    DeviceParamStore store;
    store.tempUpper = 30.0f;
    store.tempLower = 10.0f;
    store.tempHyst = 0.5f;
    store.humUpper = 80.0f;
    store.humLower = 20.0f;
    store.humHyst = 2.0f;
    store.modbusAddress = 1;
    return store;
}

TEST(ValueRules, OddDeviceParametersAreAskedAboutFieldByField) {
    struct Case {
        const char* what;
        std::function<void(DeviceParamStore&)> change;
        std::vector<Rule> rules;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {"sane values", [](DeviceParamStore&) {}, {}, {}},
        {"equal limits", [](DeviceParamStore& s) { s.tempLower = s.tempUpper; }, {}, {}},
        {"humidity at 0 and 100",
         [](DeviceParamStore& s) {
             s.humLower = 0.0f;
             s.humUpper = 100.0f;
         },
         {},
         {}},
        {"zero hysteresis", [](DeviceParamStore& s) { s.tempHyst = s.humHyst = 0.0f; }, {}, {}},
        {"temperature limits crossed",
         [](DeviceParamStore& s) { s.tempLower = 31.0f; },
         {Rule::TempLowerAboveUpper},
         {"tempLower"}},
        {"humidity limits crossed",
         [](DeviceParamStore& s) { s.humLower = 90.0f; },
         {Rule::HumLowerAboveUpper},
         {"humLower"}},
        {"negative temperature hysteresis",
         [](DeviceParamStore& s) { s.tempHyst = -0.5f; },
         {Rule::NegativeTempHysteresis},
         {"tempHysteresis"}},
        {"negative humidity hysteresis",
         [](DeviceParamStore& s) { s.humHyst = -1.0f; },
         {Rule::NegativeHumHysteresis},
         {"humHysteresis"}},
        {"humidity upper limit above 100",
         [](DeviceParamStore& s) { s.humUpper = 100.5f; },
         {Rule::HumUpperOutOfRange},
         {"humUpper"}},
        {"humidity lower limit below 0",
         [](DeviceParamStore& s) { s.humLower = -1.0f; },
         {Rule::HumLowerOutOfRange},
         {"humLower"}},
        {"a humidity limit both crossed and out of range",
         [](DeviceParamStore& s) {
             s.humUpper = -5.0f;
             s.humLower = 120.0f;
         },
         {Rule::HumLowerAboveUpper, Rule::HumUpperOutOfRange, Rule::HumLowerOutOfRange},
         {"humLower", "humUpper", "humLower"}},
        {"an odd limit and an unknown relay link",
         [](DeviceParamStore& s) {
             s.tempLower = 40.0f;
             s.humUpperRelay = 9;
         },
         {Rule::TempLowerAboveUpper, Rule::UnknownRelayLink},
         {"tempLower", "humUpperRelay"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceParamStore store = Sane();
        c.change(store);
        const Findings findings = CheckDeviceParams(store);
        std::vector<Rule> rules;
        std::vector<std::string> fields;
        for (const Finding& finding : findings) {
            rules.push_back(finding.rule);
            fields.push_back(finding.field);
            EXPECT_EQ(finding.severity(), Severity::Ask);
        }
        EXPECT_EQ(rules, c.rules);
        EXPECT_EQ(fields, c.fields);
        EXPECT_FALSE(AnyRefusal(findings));
    }
}

TEST(ValueRules, ANewMacMustBeOneAModuleCanTake) {
    struct Case {
        Mac mac;
        bool refused;
    };
    const Case cases[] = {
        {{0x02, 0x00, 0x00, 0x00, 0x00, 0x01}, false},
        {{0x00, 0x1B, 0x2C, 0x00, 0x00, 0x01}, false},
        {{0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false}, // group bit clear
        {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, true},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, true},
        {{0x01, 0x00, 0x5E, 0x00, 0x00, 0x01}, true}, // a multicast group
        {{0x03, 0x00, 0x00, 0x00, 0x00, 0x01}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(MacDashedText(c.mac));
        const Findings findings = CheckNewMac(c.mac);
        if (!c.refused) {
            EXPECT_TRUE(findings.empty());
            continue;
        }
        ASSERT_EQ(findings.size(), 1u);
        EXPECT_EQ(findings[0].rule, Rule::UnusableMac);
        EXPECT_EQ(findings[0].field, "mac");
        EXPECT_EQ(findings[0].module, c.mac);
        EXPECT_TRUE(AnyRefusal(findings));
    }
}

TEST(ValueRules, AnIpAnotherListedModuleHasIsAskedAboutOnlyWhenNothingIsRefused) {
    const uint32_t taken = Ip(192, 168, 0, 50);
    DeviceEntry holder;
    holder.mac = kOther;
    holder.address = taken;
    // The list: kOther answers from `taken`; the module itself is never its own holder.
    std::vector<std::pair<uint32_t, Mac>> asked;
    const ListedModuleAt listed = [&](uint32_t address, const Mac& self) {
        asked.emplace_back(address, self);
        return address == taken && self != kOther ? std::optional(holder) : std::nullopt;
    };
    struct Case {
        const char* what;
        uint32_t ip;
        uint32_t gateway;
        uint8_t ipMode;
        std::vector<Rule> rules;
        bool listAsked;
    };
    const uint32_t gw = Ip(192, 168, 0, 1);
    const Case cases[] = {
        {"a free IP", Ip(192, 168, 0, 51), gw, IP_MODE_STATIC, {}, true},
        {"another module's IP", taken, gw, IP_MODE_STATIC, {Rule::StaticIpTaken}, true},
        {"taken and a gateway elsewhere",
         taken,
         Ip(10, 0, 0, 1),
         IP_MODE_STATIC,
         {Rule::GatewayOutsideSubnet, Rule::StaticIpTaken},
         true},
        // A refusal ends it: the question would be one too many.
        {"taken, and the gateway is the IP",
         taken,
         taken,
         IP_MODE_STATIC,
         {Rule::GatewayIsStaticIp},
         false},
        // On DHCP the static IP is not where it will answer.
        {"taken, on DHCP", taken, gw, IP_MODE_DHCP, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        asked.clear();
        NetParamRecord record;
        record.setIpMode(c.ipMode);
        record.setStaticIp(c.ip);
        record.setSubnetMask(Ip(255, 255, 255, 0));
        record.setGateway(c.gateway);
        record.setWorkMode(WORK_MODE_CLIENT);
        const Findings findings = CheckNetRecord(record, kSelf, listed);
        std::vector<Rule> rules;
        for (const Finding& finding : findings)
            rules.push_back(finding.rule);
        EXPECT_EQ(rules, c.rules);
        EXPECT_EQ(!asked.empty(), c.listAsked);
        for (const auto& [address, self] : asked) {
            EXPECT_EQ(address, c.ip);
            EXPECT_EQ(self, kSelf);
        }
        for (const Finding& finding : findings)
            if (finding.rule == Rule::StaticIpTaken) {
                EXPECT_EQ(finding.severity(), Severity::Ask);
                EXPECT_EQ(finding.field, "staticIp");
                EXPECT_EQ(finding.address, taken);
                ASSERT_TRUE(finding.other);
                EXPECT_EQ(finding.other->mac, kOther);
            }
    }
    // The module at its own IP is no other module.
    NetParamRecord own;
    own.setStaticIp(taken);
    own.setSubnetMask(Ip(255, 255, 255, 0));
    own.setGateway(gw);
    own.setWorkMode(WORK_MODE_CLIENT);
    EXPECT_TRUE(CheckNetRecord(own, kOther, listed).empty());
}

TEST(ValueRules, APlanGivesNoIpTwice) {
    const Mac m1{0x02, 0, 0, 0, 0, 1};
    const Mac m2{0x02, 0, 0, 0, 0, 2};
    const Mac m3{0x02, 0, 0, 0, 0, 3};
    const uint32_t a = Ip(10, 0, 0, 10);
    const uint32_t b = Ip(10, 0, 0, 11);

    EXPECT_TRUE(CheckPlanAddresses(std::vector<PlannedAddress>{}).empty());
    EXPECT_TRUE(CheckPlanAddresses(std::vector<PlannedAddress>{{m1, a}, {m2, b}}).empty());

    // The third takes the first one's IP: one finding, naming both.
    const std::vector<PlannedAddress> plan = {{m1, a}, {m2, b}, {m3, a}};
    const Findings twice = CheckPlanAddresses(plan);
    ASSERT_EQ(twice.size(), 1u);
    EXPECT_EQ(twice[0].rule, Rule::IpTwiceInPlan);
    EXPECT_EQ(twice[0].severity(), Severity::Refuse);
    EXPECT_EQ(twice[0].field, "staticIp");
    EXPECT_EQ(twice[0].address, a);
    EXPECT_EQ(twice[0].module, m3);
    ASSERT_TRUE(twice[0].other);
    EXPECT_EQ(twice[0].other->mac, m1);
    EXPECT_EQ(twice[0].other->address, a);
    EXPECT_EQ(twice[0].other->addressText, "10.0.0.10");

    // Three on one IP: each later one is told against the first.
    const std::vector<PlannedAddress> thrice = {{m1, a}, {m2, a}, {m3, a}};
    const Findings found = CheckPlanAddresses(thrice);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].module, m2);
    EXPECT_EQ(found[1].module, m3);
    EXPECT_EQ(found[0].other->mac, m1);
    EXPECT_EQ(found[1].other->mac, m1);
}

TEST(ValueRules, EveryRuleHasItsSeverity) {
    const Rule refused[] = {
        Rule::UnusableStaticIp,  Rule::StaticIpIsSubnetEdge, Rule::ZeroMask,
        Rule::NonContiguousMask, Rule::GatewayIsSubnetEdge,  Rule::GatewayIsStaticIp,
        Rule::ModbusTcpPortZero, Rule::UnusableMac,          Rule::IpTwiceInPlan};
    const Rule asked[] = {
        Rule::GatewayOutsideSubnet, Rule::StaticIpTaken,          Rule::TempLowerAboveUpper,
        Rule::HumLowerAboveUpper,   Rule::NegativeTempHysteresis, Rule::NegativeHumHysteresis,
        Rule::HumUpperOutOfRange,   Rule::HumLowerOutOfRange,     Rule::UnknownRelayLink};
    for (Rule rule : refused) {
        EXPECT_EQ(SeverityOf(rule), Severity::Refuse) << static_cast<int>(rule);
    }
    for (Rule rule : asked) {
        EXPECT_EQ(SeverityOf(rule), Severity::Ask) << static_cast<int>(rule);
    }

    Findings mixed(2);
    mixed[0].rule = Rule::GatewayOutsideSubnet;
    mixed[1].rule = Rule::StaticIpTaken;
    EXPECT_FALSE(AnyRefusal(mixed));
    mixed[1].rule = Rule::ModbusTcpPortZero;
    EXPECT_TRUE(AnyRefusal(mixed));
    EXPECT_FALSE(AnyRefusal({}));
}

TEST(TypedRules, EachFormTakesItsTextsAndNoOthers) {
    struct Case {
        TypedRule rule;
        const char* text;
        bool follows;
    };
    const TypedRule unit{TypedForm::WholeNumber, 1, 247};
    const Case cases[] = {
        {DECIMAL_RULE, "25.25", true},
        {DECIMAL_RULE, "-0.5", true},
        {DECIMAL_RULE, "30", true},
        {DECIMAL_RULE, " 30 ", true}, // blanks around a number are ignored
        {DECIMAL_RULE, "", false},
        {DECIMAL_RULE, "25,5", false},
        {DECIMAL_RULE, "1e3x", false},
        {DECIMAL_RULE, "nan", false},
        {DECIMAL_RULE, "inf", false},
        {DECIMAL_RULE, "1e39", false},  // beyond a float
        {DECIMAL_RULE, "1e-50", false}, // a float would make it 0
        {BYTE_RULE, "0", true},
        {BYTE_RULE, "255", true},
        {BYTE_RULE, "256", false},
        {BYTE_RULE, "-1", false},
        {BYTE_RULE, "1.5", false},
        {unit, "1", true},
        {unit, "247", true},
        {unit, "0", false},
        {unit, "248", false},
        {PORT_RULE, "502", true},
        {PORT_RULE, "0", true},
        {PORT_RULE, "65535", true},
        {PORT_RULE, "65536", false},
        {PORT_RULE, "+502", false}, // a sign in a port is a slip of the hand
        {PORT_RULE, " 502", false},
        {PORT_RULE, "", false},
        {ADDRESS_RULE, "192.168.0.1", true},
        {ADDRESS_RULE, "0.0.0.0", true},
        {ADDRESS_RULE, "192.168.0.256", false},
        {ADDRESS_RULE, "192.168.0", false},
        {ADDRESS_RULE, "192.168.0.1 ", false},
        {ADDRESS_RULE, "192.168.0.1.5", false},
        {MAC_RULE, "0A-1B-2C-00-00-01", true},
        {MAC_RULE, "0a-1b-2c-00-00-01", true},
        {MAC_RULE, "0A-1B-2C-00-00-01 (old)", true}, // what follows is ignored
        {MAC_RULE, "0A:1B:2C:00:00:01", false},
        {MAC_RULE, "0A1B2C000001", false},
        {MAC_RULE, "0A-1B-2C-00-00", false},
        {MAC_RULE, "0G-1B-2C-00-00-01", false},
        {TARGET_ADDRESS_RULE, "", true},
        {TARGET_ADDRESS_RULE, "server.example", true},
        {TARGET_ADDRESS_RULE, "机房一号", true},
        {TARGET_ADDRESS_RULE, "12345678901234567890123456789", true},   // 29 bytes
        {TARGET_ADDRESS_RULE, "123456789012345678901234567890", false}, // 30 bytes
        {TARGET_ADDRESS_RULE, "一二三四五六七八九十一二三四五", false}, // 30 bytes in 936
        {TARGET_ADDRESS_RULE, "\xF0\x9F\x98\x80", false},               // not in code page 936
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.rule.form) << " \"" << c.text << '"');
        EXPECT_EQ(FollowsRule(c.rule, c.text), c.follows);
    }
}

TEST(TypedRules, EachReaderGivesTheValueItRead) {
    EXPECT_EQ(TypedDecimal("25.25"), 25.25f);
    EXPECT_EQ(TypedDecimal("-0.5"), -0.5f);
    ASSERT_TRUE(TypedDecimal("-0"));
    EXPECT_TRUE(std::signbit(*TypedDecimal("-0")));
    EXPECT_EQ(TypedWholeNumber("247", BYTE_RULE), 247);
    EXPECT_EQ(TypedWholeNumber("65535", PORT_RULE), 65535);
    EXPECT_EQ(TypedAddress("10.1.2.3"), Ip(10, 1, 2, 3));
    EXPECT_EQ(TypedMac("0A-1B-2C-00-00-01"), (Mac{0x0A, 0x1B, 0x2C, 0x00, 0x00, 0x01}));
    EXPECT_EQ(TypedTargetAddress("ab"), (std::vector<uint8_t>{'a', 'b'}));
    // Code page 936: two bytes for each of these.
    ASSERT_TRUE(TypedTargetAddress("机房"));
    EXPECT_EQ(TypedTargetAddress("机房")->size(), 4u);
}

} // namespace
} // namespace velqor::ops
