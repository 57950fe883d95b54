// Batch addressing without a window: which address each module is planned to
// get, which plans are refused, and how a run goes on past a module that fails.
// The run talks to simulated modules through a fake transport.

#include "AppTestSupport.h"

#include "BatchAddressPlan.h"
#include "BatchAddressRun.h"

#include "ConfigExchange.h"
#include "ConfigFrame.h"
#include "ModuleSide.h"
#include "ParamBlock.h"
#include "SimEngine.h"

#include "FakeTransport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <variant>

namespace velqor::apptest {
namespace {

// Address planning is checked first as a plain function and then as a run over the wire. The plan
// tests hand MACs and settings to PlanAddresses and look at which side of the returned variant
// they get: the planned modules, or a refusal with its reason and value. The run tests use the
// same planner: Run() plans, starts a BatchAddressRun on an exchange and carries frames between
// the fake transport and the simulator until the run reports its end. Answer() sits in that path,
// notes commands and lets a test replace replies. A second Run() in one test needs Reset() first.
Mac MacNo(uint8_t n) {
    return Mac{0x02, 0x00, 0x00, 0x00, 0x00, n};
}

// The MACs end in 1 to count, the same numbers by which the run tests name the simulated modules.
// A count of 0 gives an empty list, which the refusal for no modules uses.
std::vector<Mac> Macs(uint8_t count) {
    std::vector<Mac> macs;
    for (uint8_t n = 1; n <= count; ++n)
        macs.push_back(MacNo(n));
    return macs;
}

// Numbers go in list order to distinct MACs: four entries with one repeat take .10 to .12 and
// Modbus 11 to 13. Counting the repeat as well would push module 3 to .13 and 14.
TEST(BatchAddressPlan, GivesConsecutiveAddressesOncePerModule) {
    const BatchSettings settings{Ipv4(192, 168, 1, 10), Ipv4(255, 255, 255, 0),
                                 Ipv4(192, 168, 1, 1), 11};
    // The second module is listed through two adapters: planned once.
    const std::vector<Mac> listed{MacNo(1), MacNo(2), MacNo(2), MacNo(3)};
    // The address .11 is held and also lies in the planned range. That neither refuses the plan
    // nor skips the address; it sets the last member of the module that is to get it.
    const uint32_t held[] = {Ipv4(192, 168, 1, 11)};
    const auto planned = PlanAddresses(listed, settings, held);
    // std::get throws on the wrong alternative, so the kind of result is asserted before it is
    // unpacked.
    ASSERT_TRUE(std::holds_alternative<std::vector<PlannedModule>>(planned));
    const auto& plan = std::get<std::vector<PlannedModule>>(planned);
    const std::vector<PlannedModule> expected{
        {MacNo(1), Ipv4(192, 168, 1, 10), settings.mask, settings.gateway, 11, false},
        {MacNo(2), Ipv4(192, 168, 1, 11), settings.mask, settings.gateway, 12, true},
        {MacNo(3), Ipv4(192, 168, 1, 12), settings.mask, settings.gateway, 13, false},
    };
    EXPECT_EQ(plan, expected);

    // Without a first Modbus address none is planned; a /31 has no edges to avoid.
    const auto pair =
        PlanAddresses(Macs(2), BatchSettings{Ipv4(10, 0, 0, 2), Ipv4(255, 255, 255, 254), 0, {}});
    ASSERT_TRUE(std::holds_alternative<std::vector<PlannedModule>>(pair));
    EXPECT_EQ(std::get<std::vector<PlannedModule>>(pair)[1].ip, Ipv4(10, 0, 0, 3));
    // An empty first Modbus address must stay empty for the module and not turn into 0, which the
    // next test expects to be refused as out of range.
    EXPECT_EQ(std::get<std::vector<PlannedModule>>(pair)[1].modbusAddress, std::nullopt);
}

// Each row pins the reason together with the value reported with it, so a change in what is
// checked first can show up here as a different reason.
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
        // The held addresses are left out, so no refusal here depends on them.
        const auto planned = PlanAddresses(Macs(c.modules), c.settings);
        ASSERT_TRUE(std::holds_alternative<PlanRefusal>(planned)) << c.what;
        EXPECT_EQ(std::get<PlanRefusal>(planned), c.refusal) << c.what;
    }
}

// A run against simulated modules behind a fake transport. A module's answer
// to a request can be replaced (respond), or left out (an empty list).
class RunOnFakes : public ::testing::Test,
                   private exchange::ExchangeListener,
                   private BatchRunListener {
protected:
    using Respond =
        std::function<std::optional<std::vector<std::vector<uint8_t>>>(const ModuleRequest&)>;

    RunOnFakes()
        : m_wire(new test::FakeTransport),
          m_exchange(*this, std::unique_ptr<net::FrameTransport>(m_wire),
                     exchange::RequestTiming{std::chrono::milliseconds(100), 0}) {
        // A gtest ASSERT contains a return statement that does not compile in a constructor, so a
        // failed start is reported with EXPECT.
        EXPECT_TRUE(m_exchange.start());
        const net::HostAddress host{Ipv4(127, 0, 0, 1), "lo", true};
        m_exchange.refreshAdapterSlots(std::span(&host, 1));
    }

    // Runs the plan for modules 1 to count with the simulator's options, until it ends.
    void Run(sim::SimOptions options, uint8_t count, std::optional<int> firstModbus) {
        // count replaces whatever the test put into options.modules, so that the simulator has as
        // many modules as the plan names.
        options.modules = count;
        // A new engine for each run puts the modules back to their defaults; changes made in an
        // earlier case do not carry over.
        m_engine.emplace(options);
        const auto planned =
            PlanAddresses(Macs(count), BatchSettings{Ipv4(192, 168, 1, 10), Ipv4(255, 255, 255, 0),
                                                     Ipv4(192, 168, 1, 1), firstModbus});
        ASSERT_TRUE(std::holds_alternative<std::vector<PlannedModule>>(planned));
        // emplace passes its arguments on and builds the run inside std::optional, where the
        // private base BatchRunListener is not accessible. The cast makes the conversion here,
        // inside the class, where it is.
        m_run.emplace(m_exchange, std::get<std::vector<PlannedModule>>(planned),
                      static_cast<BatchRunListener&>(*this));
        m_run->start();
        // runEnded() ends the loop by setting m_ended. The 1000 turns are a bound, so that a stuck
        // run fails the assertion below instead of hanging the test. A turn without frames hands
        // the exchange a time one second ahead, well past the 100 ms set in the constructor, so
        // time-outs come without sleeping.
        for (int turn = 0; turn < 1000 && !m_ended; ++turn) {
            // The frames are copied out and the transport is cleared before any reply goes in. A
            // request sent in response to a reply is then kept for the next turn and not wiped by
            // the clear.
            std::vector<std::vector<uint8_t>> frames = m_wire->sent();
            m_wire->clearSent();
            for (const auto& frame : frames)
                for (auto& reply : Answer(frame))
                    EXPECT_TRUE(m_wire->receive(std::move(reply)));
            // Nothing asked: let the time-out of what waits come.
            m_exchange.deliver(exchange::Clock::now() + (frames.empty() ? std::chrono::seconds(1)
                                                                        : std::chrono::seconds(0)));
        }
        ASSERT_TRUE(m_ended);
    }

    // n is the number in the MAC and starts at 1, while the simulator's list starts at 0:
    // Module(2) is entry 1. at() throws for a number past the end.
    const sim::SimModule& Module(uint8_t n) const { return m_engine->modules().at(n - 1); }
    // The commands the module with MAC ...:0n was sent, in order.
    std::vector<uint8_t> RequestsTo(uint8_t n) const {
        // A module that was sent nothing has no entry and gives an empty list. The method is
        // const, so operator[], which would add an entry, cannot be used.
        const auto sent = m_requests.find(n);
        return sent == m_requests.end() ? std::vector<uint8_t>{} : sent->second;
    }
    // Ready for another run.
    void Reset() {
        // With m_ended still true, the loop in the next Run() would not turn once and its last
        // assertion would pass on a run that had merely started. respond is kept, so a test with
        // several cases sets it for each of them.
        results.clear();
        m_requests.clear();
        m_ended = false;
    }

    Respond respond;
    std::vector<BatchModuleResult> results;

private:
    // The command is noted before respond is asked, so requests that get a false answer or none
    // still count in RequestsTo(). When respond gives a list, the simulator does not see the
    // request and its module keeps its state; std::nullopt hands the frame on to the simulator.
    std::vector<std::vector<uint8_t>> Answer(const std::vector<uint8_t>& frame) {
        const auto request = DecodeModuleRequest(frame);
        if (request && request->mac)
            m_requests[(*request->mac)[5]].push_back(request->command);
        if (request && respond)
            if (auto replaced = respond(*request))
                return *replaced;
        return m_engine->handle(frame).replies;
    }

    // The exchange gets this fixture as its listener before there is any run, so outcomes are
    // passed on from here. m_run has to be set before the first request can end.
    void onRequestEnded(const exchange::RequestOutcome& outcome) override {
        m_run->onRequestEnded(outcome);
    }
    void moduleStarted(size_t) override {}
    void moduleEnded(size_t, const BatchModuleResult& result) override {
        results.push_back(result);
    }
    void runEnded(bool stopped) override {
        m_ended = true;
        // No test here stops a run, so an end reported as stopped is a failure.
        EXPECT_FALSE(stopped);
    }

    // Owned by m_exchange through the unique_ptr made in the constructor. It must stay declared
    // before m_exchange: members are initialised in this order, and the exchange is given the
    // pointer.
    test::FakeTransport* m_wire;
    exchange::ConfigExchange m_exchange;
    std::optional<sim::SimEngine> m_engine;
    // Declared after m_exchange and therefore destroyed before it, since the run is built on that
    // exchange.
    std::optional<BatchAddressRun> m_run;
    std::map<int, std::vector<uint8_t>> m_requests;
    bool m_ended = false;
};

// A default module with just the expected changes is compared as a whole, so any other field the
// run alters fails the test too.
TEST_F(RunOnFakes, ChangesOnlyTheAddressesAndConfirmsEachStepByAReadBack) {
    ASSERT_NO_FATAL_FAILURE(Run(sim::SimOptions{}, 3, 21));
    ASSERT_EQ(results.size(), 3u);
    for (uint8_t n = 1; n <= 3; ++n) {
        SCOPED_TRACE(int(n));
        EXPECT_TRUE(results[n - 1].done);
        sim::SimModule expected = sim::DefaultModule(n - 1);
        // Module n gets .9 + n and Modbus 20 + n: module 1 starts at .10 and 21, module 3 ends at
        // .12 and 23. The simulated module moves to its new IP as well, hence expected.address.
        expected.record.setStaticIp(Ipv4(192, 168, 1, 9 + n));
        expected.record.setGateway(Ipv4(192, 168, 1, 1));
        expected.address = expected.record.staticIp();
        expected.params.modbusAddress = static_cast<uint8_t>(20 + n);
        EXPECT_EQ(Module(n), expected);
        // Reading and writing device parameters use one command, so read, write and read-back show
        // as three equal entries after the three for the network record.
        EXPECT_EQ(RequestsTo(n),
                  (std::vector<uint8_t>{CMD_READ_NET, CMD_WRITE_NET, CMD_READ_NET,
                                        CMD_DEVICE_PARAMS, CMD_DEVICE_PARAMS, CMD_DEVICE_PARAMS}));
    }
}

TEST_F(RunOnFakes, AModuleThatFailsIsReportedAndTheOthersAreDone) {
    const Mac second = MacNo(2);
    // The simulator counts from 0, so DefaultModule(1) is the module whose MAC ends in 2.
    const NetParamRecord untouched = sim::DefaultModule(1).record;
    struct Case {
        const char* what;
        Respond respond;
        BatchStep step;
        BatchFailure failure;
        std::vector<uint8_t> requests; // sent to the second module
    };
    const Case cases[] = {
        {"silent",
         [&](const ModuleRequest& r) -> std::optional<std::vector<std::vector<uint8_t>>> {
             // A present but empty list means silence; std::nullopt would let the simulator
             // answer. The run gets past this module because Run() moves the time on when nothing
             // was sent.
             if (r.mac == second)
                 return std::vector<std::vector<uint8_t>>{};
             return std::nullopt;
         },
         BatchStep::ReadNet,
         BatchFailure::NoReply,
         {CMD_READ_NET}},
        {"says it took the record but keeps the old one",
         [&](const ModuleRequest& r) -> std::optional<std::vector<std::vector<uint8_t>>> {
             // The write is acknowledged without reaching the simulator. The faked read below
             // answers the first read as well, where the default record is true anyway, so the
             // contradiction first shows at the read-back.
             if (r.mac == second && r.command == CMD_WRITE_NET)
                 return std::vector<std::vector<uint8_t>>{EncodeWriteNetResult(second, 1)};
             if (r.mac == second && r.command == CMD_READ_NET)
                 return std::vector<std::vector<uint8_t>>{EncodeReadNetReply(second, untouched)};
             return std::nullopt;
         },
         BatchStep::ConfirmNet,
         BatchFailure::NotConfirmed,
         {CMD_READ_NET, CMD_WRITE_NET, CMD_READ_NET}},
        {"reports some device values only",
         [&](const ModuleRequest& r) -> std::optional<std::vector<std::vector<uint8_t>>> {
             if (r.mac != second || r.command != CMD_DEVICE_PARAMS)
                 return std::nullopt;
             // By now the network record is written and confirmed. The reply holds the Modbus
             // address alone, so the run lacks the full set of values and sends this module no
             // parameter write.
             DeviceParamList some;
             EXPECT_TRUE(some.append(PARAM_MODBUS_ADDR));
             return std::vector<std::vector<uint8_t>>{EncodeDeviceParamReply(
                 second, BuildParamReadReplyBlock(some, sim::DefaultModule(1).params))};
         },
         BatchStep::ReadParams,
         BatchFailure::PartialParams,
         {CMD_READ_NET, CMD_WRITE_NET, CMD_READ_NET, CMD_DEVICE_PARAMS}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        respond = c.respond;
        ASSERT_NO_FATAL_FAILURE(Run(sim::SimOptions{}, 3, 21));
        ASSERT_EQ(results.size(), 3u);
        EXPECT_TRUE(results[0].done);
        EXPECT_FALSE(results[1].done);
        EXPECT_EQ(results[1].mac, second);
        EXPECT_EQ(results[1].step, c.step);
        EXPECT_EQ(results[1].failure, c.failure);
        EXPECT_TRUE(results[2].done);
        EXPECT_EQ(RequestsTo(2), c.requests);
        // A failure in the middle does not shift the plan: module 3 still gets .12 and not the .11
        // that was meant for module 2.
        EXPECT_EQ(Module(3).address, Ipv4(192, 168, 1, 12));
    }
}

TEST_F(RunOnFakes, AModuleThatRefusesTheWriteGetsNoDeviceParameterRequest) {
    sim::SimOptions options;
    // A refusal is an answer, so the module ends at WriteNet with Refused and not with NoReply.
    options.refuseWritesFrom = {MacNo(1)};
    ASSERT_NO_FATAL_FAILURE(Run(options, 2, 5));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[0].done);
    EXPECT_EQ(results[0].step, BatchStep::WriteNet);
    EXPECT_EQ(results[0].failure, BatchFailure::Refused);
    EXPECT_EQ(RequestsTo(1), (std::vector<uint8_t>{CMD_READ_NET, CMD_WRITE_NET}));
    // Compared with the full default state, since a refused write may leave no trace on the
    // module.
    EXPECT_EQ(Module(1), sim::DefaultModule(0));
    EXPECT_TRUE(results[1].done);
    // Module 2 keeps the number planned for it, 5 + 1 = 6, although module 1 did not take 5.
    EXPECT_EQ(Module(2).params.modbusAddress, 6);
}

} // namespace
} // namespace velqor::apptest
