// The Modbus-TCP check of a module on the fake transport and a fake Modbus
// side (the runner's checker): both reads, then the server they describe; what
// it ends with when a read is silent, disagrees or lacks the Modbus address,
// when nothing is to be tried, and what the server said. Then a report's
// gathering over many modules, and the report's module made from a reading.

#include "OpsFixture.h"

#include "ModbusCheckOp.h"
#include "ReportGathering.h"

#include "ModuleSide.h"
#include "ParamBlock.h"
#include "TextParsers.h"
#include "Wait.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velqor::ops {
namespace {

using namespace std::chrono_literals;
using Frames = std::vector<std::vector<uint8_t>>;

// For well-formed literals only: the parser's result is dereferenced without a look, and a text it
// refuses would leave nothing to dereference.
uint32_t Ip(const char* text) {
    return *ParseStrictDottedQuad(text);
}

// By default a static server at 192.168.0.101. The cases vary only the mode, the work mode or the
// address, since these decide whether and where the server is asked.
NetParamRecord Record(uint8_t ipMode = IP_MODE_STATIC, uint8_t workMode = WORK_MODE_SERVER,
                      const char* ip = "192.168.0.101") {
    NetParamRecord record;
    record.setIpMode(ipMode);
    record.setStaticIp(Ip(ip));
    record.setSubnetMask(Ip("255.255.255.0"));
    record.setWorkMode(workMode);
    ConnectionEntry entry = record.connection(0);
    // The port a check has to ask at. It comes from the first connection of the record, and the
    // test expects 1502 in the request.
    entry.localPort = 1502;
    record.setConnection(0, entry);
    return record;
}

// The Modbus address 7 is what the request must carry as its unit id.
DeviceParamStore Params() {
    DeviceParamStore store;
    store.modbusAddress = 7;
    return store;
}

// The MAC is a parameter so that a case can also send a record that comes from another module.
std::vector<uint8_t> RecordFrom(const Mac& mac, const NetParamRecord& record = Record()) {
    return EncodeReadNetReply(mac, record);
}

// Reports every parameter of DEVICE_PARAMS, or all but the Modbus address. In the second case the
// store still holds 7, but the frame does not carry it, which is how a partial answer is made.
std::vector<uint8_t> ParamsFrom(const Mac& mac, const DeviceParamStore& store = Params(),
                                bool withModbusAddress = true) {
    DeviceParamList list;
    for (const DeviceParamInfo& param : DEVICE_PARAMS)
        if (withModbusAddress || param.id != PARAM_MODBUS_ADDR) {
            EXPECT_TRUE(list.append(param.id));
        }
    return EncodeDeviceParamReply(mac, BuildParamReadReplyBlock(list, store));
}

// The Modbus side: every request it is asked is kept; it answers by the unit id.
class ModbusCheckOnFakes : public OpsTest {
protected:
    // The checker runs on a thread of the runner, not on the test's, so it shares its record of
    // requests with the test under a lock. It copies serverSays while it holds the lock and calls
    // the copy after letting go. An answer that blocks, as in one test below, would otherwise keep
    // askedSoFar() waiting too.
    ModbusCheckOnFakes()
        : runner({}, 4, [this](const modbus::CheckRequest& request, net::SocketHandle) {
              std::function<modbus::CheckResult(const modbus::CheckRequest&)> says;
              {
                  std::lock_guard lock(m_mutex);
                  // Recorded before the answer is made, so a test can see that the server is being
                  // asked while the answer is still held back.
                  asked.push_back(request);
                  says = serverSays;
              }
              return says(request);
          }) {}

    // Delivers the check's result once the checker has given it.
    void checkEnds() {
        // Nothing is with the checker when the reads failed or there was nothing to ask. Waiting
        // for a result would then only run into the time limit.
        if (runner.pending() == 0)
            return;
        // This wait is in real time, because the checker is a real thread even though the
        // transport is a fake. A failure here leaves only this function, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(runner.waitForResults(std::chrono::steady_clock::now() + test::WAIT));
        runner.deliver();
    }

    // Hands out a copy made under the lock, so the caller can go through it while the checker may
    // be adding to the original.
    std::vector<modbus::CheckRequest> askedSoFar() {
        std::lock_guard lock(m_mutex);
        return asked;
    }

    // The answer unless a test sets another: as many registers as were asked for, each 0x1234. A
    // request for 3 gets three values, so the answer fits any count.
    std::function<modbus::CheckResult(const modbus::CheckRequest&)> serverSays =
        [](const modbus::CheckRequest& request) {
            modbus::CheckResult result;
            result.ending = modbus::CheckEnding::Answers;
            result.values.assign(request.count, 0x1234);
            result.took = 1500us;
            return result;
        };
    // Filled by the checker under m_mutex; askedSoFar() is the way to read it while a check may be
    // running.
    std::vector<modbus::CheckRequest> asked;
    modbus::CheckRunner runner;

private:
    std::mutex m_mutex;
};

// Each case gives the answers to the two reads and what the server would say, then states how the
// check ends. A read that fails ends the check with the part at fault, and the server is not
// asked. When both reads succeed the check counts as done even if the server is silent or there
// was no address to ask at.
TEST_F(ModbusCheckOnFakes, BothReadsThenTheServerTheyDescribe) {
    // An exception is a reply from the unit itself, so a check that ends in one still counts as
    // answered.
    modbus::CheckResult exception;
    exception.ending = modbus::CheckEnding::Exception;
    exception.exception = modbus::ILLEGAL_DATA_ADDRESS;
    // The error number only has to arrive unchanged: the whole result is compared with what the
    // server said.
    modbus::CheckResult silent;
    silent.ending = modbus::CheckEnding::NoAnswer;
    silent.error = 110;
    struct Case {
        const char* name;
        Frames net;    // the record read's answers; empty: none
        Frames device; // the parameter read's answers
        std::optional<uint32_t> currentIp;
        std::optional<modbus::CheckResult> server; // what the server says; none: default
        // What it ends with.
        Ending read;
        Failure failure;
        // Looked at only when a read failed. The rows that end in Done still need a value here,
        // and theirs is not compared.
        Part readPart;
        std::vector<std::string> fields;
        std::optional<const char*> askedAt; // the host asked; none: nothing asked
        // Compared only when both reads succeeded, so the key in the rows of failed reads has no
        // effect.
        std::string_view ending;            // its key, once read
        bool answered;
    };
    // The rows run from successful reads with every kind of server answer, through targets that
    // are not tried, to reads that fail. In the last group no host is given, because a failed read
    // must not lead to a request.
    const Case cases[] = {
        {"both read, the server answers",
         {RecordFrom(kA)},
         {ParamsFrom(kA)},
         std::nullopt,
         std::nullopt,
         Ending::Done,
         Failure::None,
         Part::Net,
         {},
         "192.168.0.101",
         "answers",
         true},
        {"an exception still answers for the unit",
         {RecordFrom(kA)},
         {ParamsFrom(kA)},
         std::nullopt,
         exception,
         Ending::Done,
         Failure::None,
         Part::Net,
         {},
         "192.168.0.101",
         "exception",
         true},
        {"the server is silent",
         {RecordFrom(kA)},
         {ParamsFrom(kA)},
         std::nullopt,
         silent,
         Ending::Done,
         Failure::None,
         Part::Net,
         {},
         "192.168.0.101",
         "noAnswer",
         false},
        // Where a search heard it counts only on DHCP.
        {"static: the record's IP, not where it was heard",
         {RecordFrom(kA)},
         {ParamsFrom(kA)},
         Ip("10.0.0.5"),
         std::nullopt,
         Ending::Done,
         Failure::None,
         Part::Net,
         {},
         "192.168.0.101",
         "answers",
         true},
        {"DHCP: where it was heard",
         {RecordFrom(kA, Record(IP_MODE_DHCP))},
         {ParamsFrom(kA)},
         Ip("10.0.0.5"),
         std::nullopt,
         Ending::Done,
         Failure::None,
         Part::Net,
         {},
         "10.0.0.5",
         "answers",
         true},
        {"DHCP, never heard",
         {RecordFrom(kA, Record(IP_MODE_DHCP))},
         {ParamsFrom(kA)},
         std::nullopt,
         std::nullopt,
         Ending::Done,
         Failure::None,
         Part::Net,
         {},
         std::nullopt,
         "noAddress",
         false},
        {"a client listens on nothing",
         {RecordFrom(kA, Record(IP_MODE_STATIC, WORK_MODE_CLIENT))},
         {ParamsFrom(kA)},
         std::nullopt,
         std::nullopt,
         Ending::Done,
         Failure::None,
         Part::Net,
         {},
         std::nullopt,
         "clientMode",
         false},
        {"an address only this computer answers at",
         {RecordFrom(kA, Record(IP_MODE_STATIC, WORK_MODE_SERVER, "127.0.0.1"))},
         {ParamsFrom(kA)},
         std::nullopt,
         std::nullopt,
         Ending::Done,
         Failure::None,
         Part::Net,
         {},
         std::nullopt,
         "unusableAddress",
         false},
        {"the record read is silent",
         {},
         {ParamsFrom(kA)},
         std::nullopt,
         std::nullopt,
         Ending::NotConfirmed,
         Failure::NoReply,
         Part::Net,
         {},
         std::nullopt,
         "noAnswer",
         false},
        {"the parameter read is silent",
         {RecordFrom(kA)},
         {},
         std::nullopt,
         std::nullopt,
         Ending::NotConfirmed,
         Failure::NoReply,
         Part::Device,
         {},
         std::nullopt,
         "noAnswer",
         false},
        {"records that disagree",
         {RecordFrom(kA),
          RecordFrom(kA, Record(IP_MODE_STATIC, WORK_MODE_SERVER, "192.168.0.102"))},
         {ParamsFrom(kA)},
         std::nullopt,
         std::nullopt,
         Ending::Failed,
         Failure::SharedMac,
         Part::Net,
         {"staticIp"},
         std::nullopt,
         "noAnswer",
         false},
        {"parameters that disagree",
         {RecordFrom(kA)},
         {ParamsFrom(kA), ParamsFrom(kA,
                                     [] {
                                         // Both answers come from one MAC but give different
                                         // Modbus addresses, 7 and 8. The check must not choose
                                         // between them: it fails as a shared MAC and names the
                                         // field.
                                         DeviceParamStore other = Params();
                                         other.modbusAddress = 8;
                                         return other;
                                     }())},
         std::nullopt,
         std::nullopt,
         Ending::Failed,
         Failure::SharedMac,
         Part::Device,
         {"modbusAddress"},
         std::nullopt,
         "noAnswer",
         false},
        // Without its Modbus address the unit id would be a guess.
        {"parameters without the Modbus address",
         {RecordFrom(kA)},
         {ParamsFrom(kA, Params(), false)},
         std::nullopt,
         std::nullopt,
         Ending::Failed,
         Failure::PartialParams,
         Part::Device,
         {"modbusAddress"},
         std::nullopt,
         "noAnswer",
         false},
        // A forger's record for another MAC answers nothing of ours.
        {"another MAC's record",
         {RecordFrom(kB)},
         {ParamsFrom(kA)},
         std::nullopt,
         std::nullopt,
         Ending::NotConfirmed,
         Failure::NoReply,
         Part::Net,
         {},
         std::nullopt,
         "noAnswer",
         false},
    };
    // These four values come from the caller and not from the module, and each must turn up
    // unchanged in the request.
    ModbusQuery query;
    query.function = modbus::Function::ReadInput;
    query.address = 100;
    query.count = 3;
    query.timeout = 700ms;
    modbus::CheckRequest three;
    three.count = 3;
    // Taken before the loop, which replaces serverSays in each round. It holds three values of
    // 0x1234, matching the count in the query.
    const modbus::CheckResult fine = serverSays(three);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied so that the count of requests below belongs to this case alone.
        asked.clear();
        const modbus::CheckResult says = c.server.value_or(fine);
        serverSays = [&](const modbus::CheckRequest&) { return says; };
        // A counter and not a flag, so a check that reports its end twice fails as well.
        int ends = 0;
        ModbusCheckResult result;
        ModbusCheckOp op(*exchange, runner, kA, query, c.currentIp,
                         [&](const ModbusCheckResult& r) {
                             ++ends;
                             result = r;
                         });
        // Both requests go out in start() itself, before any answer has come in. That is why two
        // frames are already there on the next line.
        op.start();
        const Frames sent = sentSince();
        ASSERT_EQ(sent.size(), 2u); // both reads at once
        // The answers to the record read come first, then those to the parameter read. A list with
        // two frames stands for two modules that answer to one MAC.
        Frames replies = c.net;
        replies.insert(replies.end(), c.device.begin(), c.device.end());
        answer(replies);
        // Neither ended nor waiting for the server means that a read still lacks its answer. Time
        // has to pass before the check can give up on it.
        if (ends == 0 && runner.pending() == 0)
            silence();
        ASSERT_NO_FATAL_FAILURE(checkEnds());
        ASSERT_EQ(ends, 1);
        EXPECT_EQ(result.read.ending, c.read);
        EXPECT_EQ(result.read.failure, c.failure);
        EXPECT_EQ(result.checked(), c.read == Ending::Done);
        // The part and the fields describe a failed read, so they are compared only then.
        if (!result.checked()) {
            EXPECT_EQ(result.readPart, c.readPart);
            EXPECT_EQ(result.read.fields, c.fields);
        }
        const std::vector<modbus::CheckRequest> seen = askedSoFar();
        // Host, port and unit come from the module's settings, the rest from the query. Exactly
        // one request may have been made, and the result must carry that same request together
        // with the server's answer.
        if (c.askedAt) {
            ASSERT_EQ(seen.size(), 1u);
            const modbus::CheckRequest& request = seen[0];
            EXPECT_EQ(request.host, *c.askedAt);
            EXPECT_EQ(request.port, 1502);
            EXPECT_EQ(request.unit, 7);
            EXPECT_EQ(request.function, modbus::Function::ReadInput);
            EXPECT_EQ(request.address, 100);
            EXPECT_EQ(request.count, 3);
            EXPECT_EQ(request.timeout, 700ms);
            ASSERT_TRUE(result.request);
            EXPECT_EQ(*result.request, request);
            EXPECT_EQ(result.check, says);
        } else {
            // Both sides are checked: the server heard nothing, and the result does not claim that
            // it was asked.
            EXPECT_TRUE(seen.empty());
            EXPECT_FALSE(result.request);
        }
        if (result.checked()) {
            EXPECT_EQ(CheckOutcomeKey(result.check), c.ending);
            EXPECT_EQ(result.device.store.modbusAddress, 7);
        }
        // Holds in every row: an answer from the server or an exception counts, while a failed
        // read, a silent server and a target not tried do not.
        EXPECT_EQ(Answered(result), c.answered);
        // After the end, even with more time gone by, no deadline may be left in the exchange.
        silence();
        EXPECT_FALSE(exchange->nextDeadline());
    }
}

// Destroys a check at two moments, during the reads and during the request to the server. In both,
// its callback must not run afterwards, as it may refer to things that are gone by then.
TEST_F(ModbusCheckOnFakes, ACheckThatGoesAwayFirstNeverEnds) {
    // Gone while the reads wait.
    bool ended = false;
    {
        ModbusCheckOp op(*exchange, runner, kA, {}, std::nullopt,
                         [&](const ModbusCheckResult&) { ended = true; });
        op.start();
    }
    // The reads went with the check: a deadline left behind would belong to an object that no
    // longer exists.
    EXPECT_FALSE(exchange->nextDeadline());
    // Gone while the server is asked: the server's answer reaches nobody.
    std::promise<void> gate;
    // Shared, because a std::function needs a callable that can be copied and a plain future
    // cannot be. The checker also copies serverSays for every request.
    std::shared_future<void> open = gate.get_future().share();
    serverSays = [open](const modbus::CheckRequest&) {
        open.wait();
        return modbus::CheckResult{};
    };
    {
        ModbusCheckOp op(*exchange, runner, kA, {}, std::nullopt,
                         [&](const ModbusCheckResult&) { ended = true; });
        op.start();
        answer({RecordFrom(kA), ParamsFrom(kA)});
        EXPECT_EQ(runner.pending(), 1u);
        // Waits until the checker has really taken up the request. Without this the block could
        // end while the request was still queued, and the test would cover a different moment.
        EXPECT_TRUE(test::WaitFor([&] { return !askedSoFar().empty(); }));
    }
    // Going away withdraws the request at once, although the checker is still held at the gate.
    EXPECT_EQ(runner.pending(), 0u);
    // Only now, with the check gone, may the server's answer come. It must then count as no result
    // to deliver, and the callback must stay silent.
    gate.set_value();
    (void)runner.waitForResults(std::chrono::steady_clock::now() + 20ms);
    EXPECT_EQ(runner.deliver(), 0u);
    EXPECT_FALSE(ended);
}

// --- A report's gathering --------------------------------------------------------

ReportTarget Target(const Mac& mac, const char* ip, bool sharedMac = false) {
    // The address is filled in twice, as a number and as the text it came from, so the two always
    // agree.
    ReportTarget target;
    target.entry.mac = mac;
    target.entry.address = Ip(ip);
    target.entry.addressText = ip;
    // With this set the gathering must not read the module, since the answers could come from
    // either of two.
    target.sharedMac = sharedMac;
    return target;
}

// Adds to the check's fixture a module that answers by itself and a loop that drives a whole
// gathering to its end.
class ReportOnFakes : public ModbusCheckOnFakes {
protected:
    // The modules' side: kA answers both reads, the others nothing.
    void answerWhatWasSent() {
        for (const auto& frame : sentSince()) {
            // Kept for the whole run, so a test can look afterwards at who was written to.
            everySent.push_back(frame);
            // Compares whole frames, so only exactly these two requests to kA get an answer. A
            // request to another module, or one with a different parameter list, meets silence.
            if (frame == EncodeReadNetRequest(kA))
                wire->receive(RecordFrom(kA));
            else if (frame ==
                     EncodeDeviceParamRequest(kA, PARAM_OP_READ, StandardDeviceParamList(), {}))
                wire->receive(ParamsFrom(kA));
        }
    }
    // Takes the flag by reference because the gathering's callback sets it while the loop runs; a
    // copy would never change. The loop is bounded at 100 turns of 50 ms, 5 seconds in all, so a
    // gathering that hangs fails the test instead of blocking it.
    void runToEnd(const bool& finished) {
        for (int turn = 0; turn < 100 && !finished; ++turn) {
            // One turn answers what was sent, lets time pass so that silent reads can run out,
            // then hands over a finished check. Each step can cause new frames, which the next
            // turn picks up.
            answerWhatWasSent();
            later(50ms);
            checkEnds();
        }
        ASSERT_TRUE(finished);
    }
    Frames everySent;
};

// Three modules with three fates: kB is silent, kA answers and is checked, kC is marked as sharing
// its MAC.
TEST_F(ReportOnFakes, EachModuleHasItsReadingInTheOrderGiven) {
    // The addresses are deliberately not in ascending order and the modules do not end alike, so
    // the order of the readings can only come from this list.
    const std::vector<ReportTarget> targets = {
        Target(kB, "192.168.0.5"), Target(kA, "192.168.0.101"), Target(kC, "192.168.0.9", true)};
    std::vector<RunProgress> heard;
    std::vector<ReportReading> readings;
    // Starts as the opposite of what is expected, so the callback has to set it.
    bool stopped = true;
    bool finished = false;
    ReportGathering gathering(
        *exchange, runner, targets,
        [&](const std::vector<ReportReading>& r, bool s) {
            readings = r;
            stopped = s;
            finished = true;
        },
        {}, [&](const RunProgress& progress) { heard.push_back(progress); });
    gathering.start();
    ASSERT_NO_FATAL_FAILURE(runToEnd(finished));
    EXPECT_FALSE(stopped);
    ASSERT_EQ(readings.size(), 3u);
    EXPECT_EQ(readings[0].target.entry.mac, kB);
    EXPECT_EQ(readings[1].target.entry.mac, kA);
    EXPECT_EQ(readings[2].target.entry.mac, kC);
    // The silent module: nothing read, nothing checked.
    EXPECT_FALSE(readings[0].result.checked());
    EXPECT_EQ(readings[0].result.read.failure, Failure::NoReply);
    EXPECT_TRUE(Answered(readings[1].result));
    // The reading keeps the request, so a report can say where the module was asked.
    EXPECT_EQ(readings[1].result.request->host, "192.168.0.101");
    // A shared MAC is never read.
    EXPECT_EQ(readings[2].result.read.failure, Failure::SharedMac);
    // The failure is put down to the search, because no read was ever started for this module.
    EXPECT_EQ(readings[2].result.read.step, Step::Search);
    // Of three modules only kA got as far as its server.
    EXPECT_EQ(askedSoFar().size(), 1u);
    // One report of progress for each module that ended, including the one that was never read.
    // The last counts 3 ended and 2 failed, the silent one and the shared one.
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard.back().ended, 3u);
    EXPECT_EQ(heard.back().failed, 2u);
    EXPECT_EQ(gathering.progress().total, 3u);
}

// Stopping does not break off the module under way: it is read and checked to its end, and only
// those not yet begun are left out.
TEST_F(ReportOnFakes, StoppedItEndsOnceThoseUnderWayHaveEndedAndSaysSo) {
    const std::vector<ReportTarget> targets = {Target(kA, "192.168.0.101"),
                                               Target(kB, "192.168.0.102")};
    std::vector<ReportReading> readings;
    bool stopped = false;
    bool finished = false;
    ReportOptions options;
    // One module at a time, so that the second is still waiting when stop() is called. Run side by
    // side, both would already have begun.
    options.run.parallel = 1;
    ReportGathering gathering(
        *exchange, runner, targets,
        [&](const std::vector<ReportReading>& r, bool s) {
            readings = r;
            stopped = s;
            finished = true;
        },
        options);
    gathering.start();
    gathering.stop();
    EXPECT_FALSE(finished); // the first is under way
    ASSERT_NO_FATAL_FAILURE(runToEnd(finished));
    EXPECT_TRUE(stopped);
    // The module left out still has its place in the list, so the readings match the targets one
    // to one.
    ASSERT_EQ(readings.size(), 2u);
    EXPECT_TRUE(Answered(readings[0].result));
    // The second was left out: never read, never checked.
    EXPECT_EQ(askedSoFar().size(), 1u);
    // Without a single frame the loop below would pass without having checked anything.
    ASSERT_FALSE(everySent.empty());
    for (const auto& frame : everySent) {
        // The MAC takes bytes 4 to 9 of a frame, so at least 10 bytes are needed before the
        // comparisons may read them.
        ASSERT_GE(frame.size(), 10u);
        EXPECT_FALSE(std::equal(kB.begin(), kB.end(), frame.begin() + 4));
        EXPECT_TRUE(std::equal(kA.begin(), kA.end(), frame.begin() + 4));
    }
}

// With no module there is no answer that could bring about the end, so the callback has to run
// inside start(). A gathering that waited for an event would never finish.
TEST_F(ReportOnFakes, NoModulesEndAtOnce) {
    bool finished = false;
    bool stopped = true;
    ReportGathering gathering(*exchange, runner, {},
                              [&](const std::vector<ReportReading>& r, bool s) {
                                  // True only if the callback ran and its list was empty, so one
                                  // flag checks both.
                                  finished = r.empty();
                                  stopped = s;
                              });
    gathering.start();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(stopped);
    EXPECT_TRUE(sentSince().empty());
}

// The caller passes two texts, one for a problem and one for the check's outcome, and the reading
// decides which of them is used. Texts named "unused" must not turn up in the module.
TEST(ReportModule, TheReportsModuleCarriesTheFactsAndTheFrontEndsWords) {
    ReportReading reading;
    reading.target = Target(kA, "192.168.0.101");
    reading.target.entry.name = "hall";

    // Not read: the problem in the front end's words, no settings, no check.
    reading.result.read = Outcome::Unconfirmed(Step::Read);
    formats::ReportModule unread = ReportModuleOf(reading, "no reply", "unused");
    EXPECT_EQ(unread.entry, reading.target.entry);
    EXPECT_EQ(unread.problem, "no reply");
    EXPECT_FALSE(unread.net);
    EXPECT_FALSE(unread.device);
    // Compared with default facts as a whole, so the second text has not slipped in either.
    EXPECT_EQ(unread.check, formats::CheckFacts{});

    // Read and checked: the settings, where it was asked, what came back.
    reading.result.read = Outcome{};
    // The outcome is now a success, so the settings below count and the problem text must be
    // dropped.
    reading.result.net.record = Record();
    reading.result.device.store = Params();
    // Only one parameter is named as reported although the store has a value for each. The list
    // has to travel along, or a report could not tell values that were read from defaults.
    reading.result.device.reported = {PARAM_MODBUS_ADDR};
    modbus::CheckRequest request;
    request.host = "192.168.0.101";
    request.port = 1502;
    request.unit = 7;
    request.function = modbus::Function::ReadInput;
    request.address = 100;
    reading.result.request = request;
    modbus::CheckResult made;
    made.ending = modbus::CheckEnding::Exception;
    made.exception = modbus::ILLEGAL_DATA_ADDRESS;
    made.took = 1500us;
    reading.result.check = made;
    formats::ReportModule checked = ReportModuleOf(reading, "unused", "exception 2");
    EXPECT_TRUE(checked.problem.empty());
    EXPECT_EQ(checked.net, Record());
    EXPECT_EQ(checked.device, Params());
    EXPECT_EQ(checked.reported, std::vector<int32_t>{PARAM_MODBUS_ADDR});
    EXPECT_EQ(checked.check.ending, "exception");
    // An exception counts as an answer here too, in line with the check itself.
    EXPECT_TRUE(checked.check.answers);
    EXPECT_EQ(checked.check.host, "192.168.0.101");
    EXPECT_EQ(checked.check.port, 1502);
    EXPECT_EQ(checked.check.unit, 7);
    // The report carries the Modbus function code as a number; reading input registers is code 4.
    EXPECT_EQ(checked.check.function, 4);
    EXPECT_EQ(checked.check.address, 100);
    EXPECT_EQ(checked.check.details.tookUs, 1500);
    EXPECT_EQ(checked.check.details.exception, modbus::ILLEGAL_DATA_ADDRESS);
    EXPECT_EQ(checked.check.text, "exception 2");

    // Exception code 0 is no exception: only an exception ending carries one.
    made.ending = modbus::CheckEnding::Answers;
    // The code is present in the result but means nothing with this ending. The report must leave
    // its field empty and not show a 0.
    made.exception = 0;
    made.values = {1, 2};
    reading.result.check = made;
    const formats::ReportModule answered = ReportModuleOf(reading, "", "answers");
    EXPECT_FALSE(answered.check.details.exception);
    EXPECT_EQ(answered.check.values, (std::vector<uint16_t>{1, 2}));

    // Not tried (a client): no host.
    reading.result.request.reset();
    // The request goes as well, since a target that is not tried has none. The host in the report
    // must then be empty.
    reading.result.check = NotTried{NotTried::Reason::ClientMode};
    const formats::ReportModule client = ReportModuleOf(reading, "", "client");
    EXPECT_EQ(client.check.ending, "clientMode");
    EXPECT_FALSE(client.check.answers);
    EXPECT_TRUE(client.check.host.empty());
    // The reads themselves succeeded, so the settings stay in the report although no check was
    // made.
    EXPECT_TRUE(client.net);
}

} // namespace
} // namespace velqor::ops
