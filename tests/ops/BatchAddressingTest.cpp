// Batch addressing against simulated modules behind a fake transport: each
// module's network record and Modbus address changed and read back, a bounded
// number at a time; a module that fails ends with its own reason while the
// others are done; a lost acknowledgement is settled by the read-back; a MAC
// two modules answer for is refused; a retry runs only the failed modules.

#include "BatchAddressing.h"

#include "CommandTable.h"
#include "ConfigExchange.h"
#include "ConfigFrame.h"
#include "ModuleSide.h"
#include "ParamBlock.h"
#include "SimEngine.h"

#include "FakeClock.h"
#include "FakeTransport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace velqor::ops {
namespace {

using Replies = std::vector<std::vector<uint8_t>>;
using namespace std::chrono_literals;

// The first octet lands in the highest byte, so Ipv4(192, 168, 1, 10) is 0xC0A8010A. Each octet is
// widened before its shift, so that 192 << 24 is computed unsigned and not in a signed int.
constexpr uint32_t Ipv4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return uint32_t(a) << 24 | uint32_t(b) << 16 | uint32_t(c) << 8 | d;
}

// The number goes into the last byte, which is the byte Answer() files requests under;
// RequestsTo(n) therefore finds what was sent to MacNo(n).
Mac MacNo(uint8_t n) {
    return Mac{0x02, 0x00, 0x00, 0x00, 0x00, n};
}

const uint32_t GATEWAY = Ipv4(192, 168, 1, 1);

// The plan for modules 1 to count: 192.168.1.10 upwards, Modbus from firstModbus.
std::vector<BatchTarget> Plan(uint8_t count, std::optional<int> firstModbus) {
    std::vector<BatchTarget> plan;
    for (uint8_t n = 1; n <= count; ++n) {
        BatchTarget target{
            MacNo(n),    Ipv4(192, 168, 1, 9 + n), Ipv4(255, 255, 255, 0), GATEWAY, std::nullopt,
            std::nullopt};
        // Without a first address the field stays nullopt and the run ends after the network part.
        // With 21, module 3 gets 21 + 3 - 1 = 23.
        if (firstModbus)
            target.modbusAddress = static_cast<uint8_t>(*firstModbus + n - 1);
        plan.push_back(target);
    }
    return plan;
}

// The simulator's module as the plan leaves it.
sim::SimModule Addressed(const sim::SimModule& before, const BatchTarget& target) {
    // Starting from a copy means that a comparison with the result also catches a change to a
    // field the plan does not name.
    sim::SimModule after = before;
    after.record.setStaticIp(target.ip);
    after.record.setSubnetMask(target.mask);
    after.record.setGateway(target.gateway);
    // The simulator keeps the module's address beside its record, so both have to move for the
    // comparison to hold.
    after.address = target.ip;
    // A plan without a Modbus address must leave the parameter as it was.
    if (target.modbusAddress)
        after.params.modbusAddress = *target.modbusAddress;
    return after;
}

// Joins a real exchange to a fake wire and a simulator. The batch sends through m_exchange, the
// frames pile up in m_wire, RunToEnd() takes them and has Answer() produce the replies, and
// deliver() hands those back to the batch. Time moves only when a test advances the fake clock. A
// test calls Simulate(), then Prepare(), then starts the batch and runs it to its end.
class BatchOnFakes : public ::testing::Test, private exchange::ExchangeListener {
protected:
    // Replaces the simulator's answer to a request; nullopt leaves it to the simulator.
    using Respond =
        std::function<std::optional<Replies>(const ModuleRequest&, std::span<const uint8_t>)>;

    // The exchange owns the transport through the unique_ptr; m_wire is a plain pointer kept to
    // look into it. m_clock and m_wire must stay declared before m_exchange, because members are
    // initialised in that order and the exchange takes both.
    BatchOnFakes()
        : m_wire(new test::FakeTransport),
          // A settle time, so that two answers for one MAC are both heard.
          m_exchange(*this, std::unique_ptr<net::FrameTransport>(m_wire),
                     exchange::RequestTiming{100ms, 0, 20ms}, m_clock) {
        EXPECT_TRUE(m_exchange.start());
        // A single host is given, and the tests count frames on the wire as requests.
        const net::HostAddress host{Ipv4(127, 0, 0, 1), "lo", true};
        m_exchange.refreshAdapterSlots(std::span(&host, 1));
    }

    // The count replaces whatever options.modules held. A fresh engine is built each time, so
    // cases in a loop don't inherit addresses written by the case before.
    void Simulate(uint8_t count, sim::SimOptions options = {}) {
        options.modules = count;
        engine.emplace(options);
        // The snapshot is what Addressed() starts from. A test that alters the modules afterwards
        // has to take it again.
        before = engine->modules();
    }

    // Call it after Simulate() and before start(). It clears the results but not maxInFlight,
    // which a test that measures it resets itself.
    void Prepare(std::vector<BatchTarget> plan, size_t parallel = 8) {
        results.clear();
        batch = std::make_unique<BatchAddressing>(
            m_exchange, std::move(plan),
            BatchAddressing::Handlers{
                [this](size_t) { maxInFlight = std::max(maxInFlight, ++inFlight); },
                [this](size_t index, const BatchModuleResult& result) {
                    // Pairs with the increment in the start handler. The counter is unsigned, so
                    // an end without a start would wrap to a huge value and show up in maxInFlight
                    // at the next start.
                    --inFlight;
                    // The key is the position in the plan, counted from 0: module 2 is
                    // results.at(1). Modules that were not run have no entry, so the map's size
                    // tells how many ended.
                    results[index] = result;
                },
                [this](bool stopped) {
                    // RunToEnd() loops until this is set and clears it again, so that a retry on
                    // the same batch can be waited for too.
                    finished = true;
                    this->stopped = stopped;
                },
                nullptr},
            BatchOptions{parallel, {}, nullptr, {}});
    }

    // Answers what was sent, in turns, until the run has finished.
    void RunToEnd() {
        // The bound turns a run that hangs into a failed assertion instead of an endless test.
        for (int turn = 0; turn < 2000 && !finished; ++turn) {
            // Taking the frames empties the wire, so each one is answered once. Only a turn
            // without frames advances the clock, by one second, which is longer than both times
            // given to the exchange.
            const Replies frames = TakeSent();
            for (const auto& frame : frames)
                for (auto& reply : Answer(frame))
                    EXPECT_TRUE(m_wire->receive(std::move(reply)));
            // Nothing asked: let what waits settle or time out.
            if (frames.empty())
                m_clock->advance(1s);
            // What is delivered here may make the batch send its next requests; the following turn
            // picks them up.
            m_exchange.deliver();
        }
        // A fatal assertion leaves just this helper, which is why the callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(finished);
        finished = false;
    }

    // Looks without taking, so that RunToEnd() can still answer the same frames later.
    Replies Sent() const { return m_wire->sent(); }
    Replies TakeSent() {
        Replies frames = m_wire->sent();
        m_wire->clearSent();
        return frames;
    }

    // The commands sent to the MAC ...:0n, in order.
    std::vector<uint8_t> RequestsTo(uint8_t n) const {
        // A lookup by find adds no entry. A module that was not asked anything gives an empty
        // list, which the tests compare against.
        const auto sent = m_requests.find(n);
        return sent == m_requests.end() ? std::vector<uint8_t>{} : sent->second;
    }
    void ForgetRequests() { m_requests.clear(); }

    // Empty until Simulate() fills it; Answer() dereferences it without a check.
    std::optional<sim::SimEngine> engine;
    std::vector<sim::SimModule> before;
    // An empty function leaves every request to the simulator. An empty list of replies is
    // something else than nullopt: it replaces the answer with silence.
    Respond respond;
    std::unique_ptr<BatchAddressing> batch;
    std::map<size_t, BatchModuleResult> results;
    size_t inFlight = 0;
    size_t maxInFlight = 0;
    bool finished = false;
    bool stopped = false;

private:
    // The request is recorded before anything answers it, so RequestsTo() also lists requests that
    // met silence. Frames without a MAC are not recorded.
    Replies Answer(const std::vector<uint8_t>& frame) {
        const auto request = DecodeModuleRequest(frame);
        if (request && request->mac)
            m_requests[(*request->mac)[5]].push_back(request->command);
        // A replaced request does not reach the simulator, so a write answered here changes no
        // module unless the respond function passes the frame on itself.
        if (request && respond)
            if (auto replaced = respond(*request, frame))
                return *replaced;
        return engine->handle(frame).replies;
    }

    std::shared_ptr<test::FakeClock> m_clock = std::make_shared<test::FakeClock>();
    test::FakeTransport* m_wire;
    exchange::ConfigExchange m_exchange;
    std::map<int, std::vector<uint8_t>> m_requests;
};

// The network record is read, written and read back, then three requests follow under the one
// device parameter command. A plan without Modbus addresses is expected to stop after the first
// three entries.
const std::vector<uint8_t> NET_AND_DEVICE{CMD_READ_NET,      CMD_WRITE_NET,     CMD_READ_NET,
                                          CMD_DEVICE_PARAMS, CMD_DEVICE_PARAMS, CMD_DEVICE_PARAMS};

TEST_F(BatchOnFakes, AddressesEveryModuleAtMostTheBoundAtATime) {
    struct Case {
        size_t parallel;
        uint8_t modules;
        std::optional<int> firstModbus;
        size_t firstSent; // read requests before any answer
    };
    // The number first sent is the smaller of bound and module count: 8 of 20, 1 of 3, and 3 where
    // the bound of 8 is not reached.
    const Case cases[] = {{8, 20, 21, 8}, {1, 3, 21, 1}, {8, 3, std::nullopt, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.parallel << " at a time, " << int(c.modules));
        Simulate(c.modules);
        ForgetRequests();
        maxInFlight = 0;
        const std::vector<BatchTarget> plan = Plan(c.modules, c.firstModbus);
        Prepare(plan, c.parallel);
        ASSERT_TRUE(batch->start());
        // The refused second start must send nothing either; the count of first frames checked
        // below would show it.
        EXPECT_FALSE(batch->start()); // while it runs
        const Replies first = Sent();
        ASSERT_EQ(first.size(), c.firstSent);
        // The first requests leave in the order of the plan.
        for (size_t i = 0; i < first.size(); ++i) {
            const auto request = DecodeModuleRequest(first[i]);
            ASSERT_TRUE(request && request->mac);
            EXPECT_EQ(request->command, CMD_READ_NET);
            EXPECT_EQ(*request->mac, plan[i].mac);
        }
        ASSERT_NO_FATAL_FAILURE(RunToEnd());
        EXPECT_FALSE(stopped);
        // Equality proves both halves: the bound is not exceeded, and it is used in full when
        // there are enough modules.
        EXPECT_EQ(maxInFlight, std::min<size_t>(c.parallel, c.modules));
        ASSERT_EQ(results.size(), c.modules);
        for (uint8_t n = 1; n <= c.modules; ++n) {
            SCOPED_TRACE(int(n));
            const BatchModuleResult& result = results.at(n - 1);
            EXPECT_TRUE(result.done());
            ASSERT_TRUE(result.net);
            EXPECT_EQ(result.net->staticIp(), plan[n - 1].ip);
            EXPECT_EQ(engine->modules()[n - 1], Addressed(before[n - 1], plan[n - 1]));
            EXPECT_EQ(RequestsTo(n), c.firstModbus
                                         ? NET_AND_DEVICE
                                         : std::vector<uint8_t>(NET_AND_DEVICE.begin(),
                                                                NET_AND_DEVICE.begin() + 3));
        }
        EXPECT_FALSE(batch->retryFailed()); // none failed
    }
}

// The second of three modules misbehaves in a different way in each case, while the first and
// third are left to the simulator. The cases keep apart what the batch knows (confirmed) from what
// the module did (addressed), since a lost frame can make the two differ.
TEST_F(BatchOnFakes, AModuleThatFailsEndsWithItsReasonAndTheOthersAreDone) {
    const Mac second = MacNo(2);
    const auto to = [&](const ModuleRequest& r, uint8_t command) {
        return r.mac == second && r.command == command;
    };
    struct Case {
        const char* what;
        Respond respond;
        Ending ending;
        Failure failure;
        Part part; // the part it ended on
        std::vector<std::string> fields;
        bool confirmed;                // the result holds the network record read back
        bool addressed;                // the module holds its planned IP after
        std::vector<uint8_t> requests; // sent to the second module
    };
    const Case cases[] = {
        {"silent",
         [&](const ModuleRequest& r, auto) -> std::optional<Replies> {
             return r.mac == second ? std::optional<Replies>(Replies{}) : std::nullopt;
         },
         Ending::NotConfirmed,
         Failure::NoReply,
         Part::Net,
         {},
         false,
         false,
         {CMD_READ_NET}},
        {"takes the record, its acknowledgement lost",
         [&](const ModuleRequest& r, std::span<const uint8_t> frame) -> std::optional<Replies> {
             if (!to(r, CMD_WRITE_NET))
                 return std::nullopt;
             (void)engine->handle(frame);
             // The engine has already handled the frame, so its reply is dropped here. Returning
             // nullopt would make Answer() handle the write a second time.
             return Replies{};
         },
         Ending::Done,
         Failure::None,
         Part::Device,
         {},
         true,
         true,
         NET_AND_DEVICE},
        {"takes the record, its read-back lost",
         [&, reads = std::make_shared<int>(0)](const ModuleRequest& r,
                                               auto) -> std::optional<Replies> {
             // The second read is the read-back. The counter moves only for reads sent to this
             // module, because && stops early otherwise. It sits behind a shared_ptr so that
             // copies of the function share one count.
             return to(r, CMD_READ_NET) && ++*reads == 2 ? std::optional<Replies>(Replies{})
                                                         : std::nullopt;
         },
         Ending::NotConfirmed,
         Failure::NoReply,
         Part::Net,
         {},
         false,
         true,
         {CMD_READ_NET, CMD_WRITE_NET, CMD_READ_NET}},
        {"ignores the record, no acknowledgement",
         [&](const ModuleRequest& r, auto) -> std::optional<Replies> {
             // The write is swallowed before the simulator sees it, so the read-back shows the old
             // record. The mask is not among the differing fields, as the old one already equals
             // the planned one.
             return to(r, CMD_WRITE_NET) ? std::optional<Replies>(Replies{}) : std::nullopt;
         },
         Ending::Failed,
         Failure::ReadBackDiffers,
         Part::Net,
         {"staticIp", "gateway"},
         false,
         false,
         {CMD_READ_NET, CMD_WRITE_NET, CMD_READ_NET}},
        {"says it took the record but keeps the old one",
         [&](const ModuleRequest& r, auto) -> std::optional<Replies> {
             if (!to(r, CMD_WRITE_NET))
                 return std::nullopt;
             // The acknowledgement claims success without the write reaching the simulator; the
             // read-back decides, not the claim.
             return Replies{EncodeWriteNetResult(second, 1)};
         },
         Ending::Failed,
         Failure::ReadBackDiffers,
         Part::Net,
         {"staticIp", "gateway"},
         false,
         false,
         {CMD_READ_NET, CMD_WRITE_NET, CMD_READ_NET}},
        {"reports some device values only",
         [&](const ModuleRequest& r, auto) -> std::optional<Replies> {
             if (!to(r, CMD_DEVICE_PARAMS))
                 return std::nullopt;
             DeviceParamList some;
             EXPECT_TRUE(some.append(PARAM_MODBUS_ADDR));
             // The value sent is the module's own, but the other parameters are missing. The
             // network part was confirmed before this, so the result keeps its record while the
             // run ends after one device request.
             return Replies{EncodeDeviceParamReply(
                 second, BuildParamReadReplyBlock(some, engine->modules()[1].params))};
         },
         Ending::Failed,
         Failure::PartialParams,
         Part::Device,
         {},
         true,
         true,
         {CMD_READ_NET, CMD_WRITE_NET, CMD_READ_NET, CMD_DEVICE_PARAMS}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Simulate(3);
        ForgetRequests();
        // Assigned anew for each case, as the function would otherwise stay in force from the case
        // before.
        respond = c.respond;
        const std::vector<BatchTarget> plan = Plan(3, 21);
        Prepare(plan);
        ASSERT_TRUE(batch->start());
        ASSERT_NO_FATAL_FAILURE(RunToEnd());
        ASSERT_EQ(results.size(), 3u);
        const BatchModuleResult& failed = results.at(1);
        EXPECT_EQ(failed.outcome.ending, c.ending);
        EXPECT_EQ(failed.outcome.failure, c.failure);
        EXPECT_EQ(failed.part, c.part);
        if (!c.fields.empty()) {
            EXPECT_EQ(failed.outcome.fields, c.fields);
        }
        // The current IP follows only a confirmed record.
        EXPECT_EQ(failed.net.has_value(), c.confirmed);
        // Compares two booleans: with the read-back lost, the module does sit at its planned IP
        // although the result could not confirm it.
        EXPECT_EQ(engine->modules()[1].record.staticIp() == plan[1].ip, c.addressed);
        EXPECT_EQ(RequestsTo(2), c.requests);
        for (size_t i : {0u, 2u}) {
            EXPECT_TRUE(results.at(i).done()) << i;
            EXPECT_EQ(engine->modules()[i], Addressed(before[i], plan[i])) << i;
        }
    }
}

TEST_F(BatchOnFakes, ARefusedWriteGetsNoDeviceRequestAndARetryRunsOnlyTheFailed) {
    sim::SimOptions options;
    // The simulator refuses writes for this MAC alone, so modules 1 and 3 complete and the retry
    // has exactly one module to run.
    options.refuseWritesFrom = {MacNo(2)};
    Simulate(3, options);
    const std::vector<BatchTarget> plan = Plan(3, 5);
    Prepare(plan);
    ASSERT_TRUE(batch->start());
    ASSERT_NO_FATAL_FAILURE(RunToEnd());
    const BatchModuleResult& refused = results.at(1);
    EXPECT_EQ(refused.outcome.failure, Failure::Refused);
    EXPECT_EQ(refused.outcome.status, 0);
    EXPECT_EQ(refused.part, Part::Net);
    // Even after a refusal the record is read back; what must not follow is a device request.
    EXPECT_EQ(RequestsTo(2), (std::vector<uint8_t>{CMD_READ_NET, CMD_WRITE_NET, CMD_READ_NET}));
    EXPECT_EQ(engine->modules()[1], before[1]);

    // The module takes writes now: the retry asks it alone.
    engine.emplace(sim::SimOptions{});
    // The new engine starts with its own modules, so the state the first run left is put in by
    // hand: 1 and 3 addressed, 2 unchanged. Simulate() is not used, as it would overwrite the
    // snapshot in before.
    engine->modules() = {before[0], before[1], before[2]};
    engine->modules()[0] = Addressed(before[0], plan[0]);
    engine->modules()[2] = Addressed(before[2], plan[2]);
    ForgetRequests();
    // Emptied so that the size afterwards counts the retried modules alone.
    results.clear();
    ASSERT_TRUE(batch->retryFailed());
    ASSERT_NO_FATAL_FAILURE(RunToEnd());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results.at(1).done());
    EXPECT_EQ(RequestsTo(1), std::vector<uint8_t>{});
    EXPECT_EQ(RequestsTo(2), NET_AND_DEVICE);
    EXPECT_EQ(RequestsTo(3), std::vector<uint8_t>{});
    EXPECT_EQ(engine->modules()[1], Addressed(before[1], plan[1]));
    // The batch's own results still hold the first run's entries for modules 1 and 3, now joined
    // by the retried one. Each entry is optional, hence the test for presence first.
    EXPECT_TRUE(std::all_of(batch->results().begin(), batch->results().end(),
                            [](const auto& result) { return result && result->done(); }));
}

TEST_F(BatchOnFakes, TwoModulesOnOneMacAreNeitherWritten) {
    // The third module was given the second one's MAC.
    Simulate(3);
    engine->modules()[2].mac = MacNo(2);
    // The snapshot has to be taken again, because the MAC was changed after Simulate() took it.
    before = engine->modules();
    // The third module is outside the plan; it is noticed only because it answers the read meant
    // for the second.
    const std::vector<BatchTarget> plan = Plan(2, 21);
    Prepare(plan);
    ASSERT_TRUE(batch->start());
    ASSERT_NO_FATAL_FAILURE(RunToEnd());
    const BatchModuleResult& shared = results.at(1);
    EXPECT_EQ(shared.outcome.ending, Ending::Failed);
    EXPECT_EQ(shared.outcome.failure, Failure::SharedMac);
    EXPECT_EQ(shared.part, Part::Net);
    // One read and nothing more: a write to this MAC would be addressed to both modules.
    EXPECT_EQ(RequestsTo(2), std::vector<uint8_t>{CMD_READ_NET});
    EXPECT_EQ(engine->modules()[1], before[1]);
    EXPECT_EQ(engine->modules()[2], before[2]);
    EXPECT_TRUE(results.at(0).done());
}

TEST_F(BatchOnFakes, APlanGivingOneIpTwiceSendsNothing) {
    Simulate(3);
    std::vector<BatchTarget> plan = Plan(3, std::nullopt);
    plan[2].ip = plan[0].ip;
    const Findings findings = CheckBatchPlan(plan);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].rule, Rule::IpTwiceInPlan);
    // The single finding names the later of the two entries, not the first holder of the address.
    EXPECT_EQ(findings[0].module, MacNo(3));
    Prepare(plan);
    // Start refuses the plan by itself, without the caller having run CheckBatchPlan(). The finish
    // handler is not waited for here, since no run began.
    EXPECT_FALSE(batch->start());
    EXPECT_FALSE(batch->running());
    EXPECT_TRUE(Sent().empty());
}

TEST_F(BatchOnFakes, StopLetsTheModulesInFlightEndAndStartsNoOther) {
    Simulate(20);
    Prepare(Plan(20, std::nullopt), 8);
    ASSERT_TRUE(batch->start());
    // Eight reads are out and none is answered yet, so these eight still run to their end and the
    // other twelve are not begun.
    batch->stop();
    ASSERT_NO_FATAL_FAILURE(RunToEnd());
    EXPECT_TRUE(stopped);
    EXPECT_EQ(results.size(), 8u);
    // Modules 9 to 20 are the ones beyond the first eight.
    for (uint8_t n = 9; n <= 20; ++n)
        EXPECT_EQ(RequestsTo(n), std::vector<uint8_t>{}) << int(n);
    // The ones left out are not failed ones.
    EXPECT_FALSE(batch->retryFailed());
}

} // namespace
} // namespace velqor::ops
