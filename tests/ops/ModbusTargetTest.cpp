// Where a module is checked over Modbus-TCP, from its own settings: never at an
// address no module can have, where only this computer (or nobody) answers.

#include "ModbusCheckOp.h"
#include "Whereabouts.h"

#include "TextParsers.h"

#include <gtest/gtest.h>

#include <optional>

namespace velqor::ops {
namespace {

// A server with port 1502 on its first connection, so that the mode and the address alone decide
// whether it can be checked.
NetParamRecord Record(uint8_t ipMode, const char* ip) {
    NetParamRecord record;
    record.setIpMode(ipMode);
    record.setStaticIp(*ParseStrictDottedQuad(ip));
    record.setSubnetMask(*ParseStrictDottedQuad("255.255.255.0"));
    record.setWorkMode(WORK_MODE_SERVER);
    ConnectionEntry entry = record.connection(0);
    entry.localPort = 1502;
    record.setConnection(0, entry);
    return record;
}

// Each row gives the module's mode, its static address and where it was heard, and expects either
// a request or the address that was turned down.
TEST(ModbusTarget, AModuleIsCheckedOnlyAtAnAddressAModuleCanHave) {
    struct Case {
        uint8_t ipMode;
        const char* staticIp;
        std::optional<const char*> heardAt; // where a search heard it (DHCP)
        // Each row sets either this or the field after it, and the test takes its branch by this
        // one.
        std::optional<const char*> checkedAt;
        std::optional<const char*> notTried; // an unusable address, not tried
    };
    // The addresses refused begin with 0, with 127, or with 224 and above: this host or network,
    // loopback, multicast, reserved and broadcast. A module's settings can contain them, but no
    // single module can be reached there.
    const Case cases[] = {
        {IP_MODE_STATIC, "192.168.0.101", std::nullopt, "192.168.0.101", std::nullopt},
        {IP_MODE_STATIC, "0.0.0.0", std::nullopt, std::nullopt, "0.0.0.0"},
        {IP_MODE_STATIC, "127.0.0.1", std::nullopt, std::nullopt, "127.0.0.1"},
        {IP_MODE_STATIC, "127.1.2.3", std::nullopt, std::nullopt, "127.1.2.3"},
        {IP_MODE_STATIC, "0.1.2.3", std::nullopt, std::nullopt, "0.1.2.3"},
        {IP_MODE_STATIC, "224.0.0.1", std::nullopt, std::nullopt, "224.0.0.1"},
        {IP_MODE_STATIC, "240.0.0.1", std::nullopt, std::nullopt, "240.0.0.1"},
        {IP_MODE_STATIC, "255.255.255.255", std::nullopt, std::nullopt, "255.255.255.255"},
        // On DHCP the record's static IP is unused: where it was heard counts.
        {IP_MODE_DHCP, "127.0.0.1", "10.0.0.5", "10.0.0.5", std::nullopt},
        {IP_MODE_DHCP, "192.168.0.101", "127.0.0.1", std::nullopt, "127.0.0.1"},
        {IP_MODE_DHCP, "192.168.0.101", "0.0.0.0", std::nullopt, "0.0.0.0"},
    };
    DeviceParamStore params;
    params.modbusAddress = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.staticIp) + " heard at " + c.heardAt.value_or("-"));
        std::optional<uint32_t> heard;
        if (c.heardAt)
            heard = *ParseStrictDottedQuad(*c.heardAt);
        // The query is left at its defaults, as the choice of address is all that matters here.
        const ModbusTarget target = ModbusTargetOf(Record(c.ipMode, c.staticIp), params, {}, heard);
        if (c.checkedAt) {
            ASSERT_TRUE(target.request.has_value());
            EXPECT_EQ(target.request->host, *c.checkedAt);
            EXPECT_EQ(target.request->port, 1502);
            EXPECT_EQ(target.request->unit, 7);
        } else {
            EXPECT_FALSE(target.request.has_value());
            EXPECT_EQ(target.notTried, (NotTried{NotTried::Reason::UnusableAddress,
                                                 *ParseStrictDottedQuad(*c.notTried)}));
            // An outcome that was not tried has no result to point to, so made() gives null. Code
            // that uses it has to check for that first.
            const CheckOutcome untried = target.notTried;
            EXPECT_EQ(untried.made(), nullptr);
            EXPECT_FALSE(untried.answers());
        }
    }
    EXPECT_EQ(NotTriedKey(NotTried::Reason::UnusableAddress), "unusableAddress");
}

// The same choice of address as for a check, tested without the rest. A static module goes by its
// record even when a search heard it elsewhere.
TEST(AnswersAt, AStaticModuleAnswersAtItsIpAModuleOnDhcpWhereItWasHeard) {
    const struct {
        uint8_t ipMode;
        std::optional<const char*> heardAt;
        std::optional<const char*> answersAt;
    } cases[] = {
        {IP_MODE_STATIC, std::nullopt, "192.168.0.101"},
        {IP_MODE_STATIC, "10.0.0.5", "192.168.0.101"}, // heard before it was written
        {IP_MODE_DHCP, "10.0.0.5", "10.0.0.5"},
        {IP_MODE_DHCP, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        std::optional<uint32_t> heard;
        if (c.heardAt)
            heard = *ParseStrictDottedQuad(*c.heardAt);
        std::optional<uint32_t> expected;
        if (c.answersAt)
            expected = *ParseStrictDottedQuad(*c.answersAt);
        // Compares the optionals themselves, so for a DHCP module that was never heard both must
        // be empty.
        EXPECT_EQ(AnswersAt(Record(c.ipMode, "192.168.0.101"), heard), expected)
            << c.heardAt.value_or("-");
    }
}

// An address heard is passed for both clients, so the refusal can only be due to the work mode.
// The last part turns this round: a server, but with no address known.
TEST(ModbusTarget, AClientOrAnUnknownDhcpAddressIsNotTried) {
    DeviceParamStore params;
    params.modbusAddress = 7;
    const uint32_t heard = *ParseStrictDottedQuad("10.0.0.5");
    NetParamRecord client = Record(IP_MODE_STATIC, "192.168.0.101");
    client.setWorkMode(WORK_MODE_CLIENT);
    // Every work mode but the server's is a client.
    NetParamRecord other = client;
    // Mode 0 is neither of the two named modes used here, and it has to be treated like a client,
    // not like a server.
    other.setWorkMode(0);
    for (const NetParamRecord& record : {client, other}) {
        const ModbusTarget target = ModbusTargetOf(record, params, {}, heard);
        EXPECT_FALSE(target.request);
        EXPECT_EQ(target.notTried.reason, NotTried::Reason::ClientMode);
    }
    // The last argument is left out, which means that no search has heard the module. The static
    // address in the record must not be used in its place.
    const ModbusTarget unknown = ModbusTargetOf(Record(IP_MODE_DHCP, "192.168.0.101"), params, {});
    EXPECT_FALSE(unknown.request);
    EXPECT_EQ(unknown.notTried.reason, NotTried::Reason::NoAddress);
}

// The first half uses large values to show that nothing is cut short on the way into the request;
// the second ties each ending to its key.
TEST(ModbusTarget, TheQueryGoesAsAskedAndEveryEndingHasItsKey) {
    DeviceParamStore params;
    // The highest unit id that Modbus gives to a single device.
    params.modbusAddress = 247;
    ModbusQuery query;
    query.function = modbus::Function::ReadInput;
    // Above 32767, so it would not survive a signed 16-bit number.
    query.address = 40000;
    // The most registers that one Modbus read may ask for.
    query.count = 125;
    query.timeout = std::chrono::milliseconds(250);
    const ModbusTarget target =
        ModbusTargetOf(Record(IP_MODE_STATIC, "192.168.0.101"), params, query);
    ASSERT_TRUE(target.request);
    EXPECT_EQ(target.request->unit, 247);
    EXPECT_EQ(target.request->function, modbus::Function::ReadInput);
    EXPECT_EQ(target.request->address, 40000);
    EXPECT_EQ(target.request->count, 125);
    EXPECT_EQ(target.request->timeout, std::chrono::milliseconds(250));

    using modbus::CheckEnding;
    // Wraps a bare result with just its ending set, since the key depends on nothing else.
    const auto made = [](CheckEnding ending) {
        modbus::CheckResult result;
        result.ending = ending;
        return CheckOutcome(result);
    };
    // The reasons for not trying stand in the same table as the endings of a check that was made,
    // because one function names both. The report uses these words, so a changed key changes what
    // it contains.
    const std::pair<CheckOutcome, const char*> keys[] = {
        {made(CheckEnding::Answers), "answers"},
        {made(CheckEnding::Exception), "exception"},
        {made(CheckEnding::Refused), "refused"},
        {made(CheckEnding::NoAnswer), "noAnswer"},
        {made(CheckEnding::ConnectFailed), "connectFailed"},
        {made(CheckEnding::Closed), "closed"},
        {made(CheckEnding::WrongAnswer), "wrongAnswer"},
        {NotTried{NotTried::Reason::ClientMode}, "clientMode"},
        {NotTried{NotTried::Reason::NoAddress}, "noAddress"},
        {NotTried{NotTried::Reason::UnusableAddress}, "unusableAddress"},
        {made(CheckEnding::Invalid), "invalid"},
    };
    for (const auto& [outcome, key] : keys) {
        EXPECT_EQ(CheckOutcomeKey(outcome), key);
    }
}

} // namespace
} // namespace velqor::ops
