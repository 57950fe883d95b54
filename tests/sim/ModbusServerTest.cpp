/*
 * Runs the simulator with its Modbus side switched on and talks to it over real TCP connections.
 * The fixture starts the server; a Modbus client then sends requests, while a second client sends
 * the configuration writes that move, recalibrate or reset a module. Results are read from the
 * answer bytes and from the server's status, counters, log and JSON state. Readings move with
 * time, so answers are compared with what the module could have shown while it was asked. Counters
 * and connection counts change on the server's side, which is why many checks poll for them.
 */
#include "ModbusServer.h"
#include "ModbusMap.h"
#include "ModbusTestClient.h"
#include "SimServer.h"
#include "SimTestClient.h"

#include "FrameChecks.h"
#include "Wait.h"

#include "ConfigFrame.h"
#include "DeviceParams.h"
#include "ModuleCommands.h"
#include "NetParamRecord.h"
#include "ParamBlock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>

namespace velqor::sim {
namespace {

using namespace std::chrono_literals;
using test::ModbusTestAnswer;
using test::ModbusTestClient;
using test::ReadPdu;
using test::SimTestClient;
using velqor::test::QUIET;
using velqor::test::WAIT;
using velqor::test::WaitFor;

// The port a module listens on until a network write changes it.
constexpr uint16_t MODBUS_PORT = 502;
constexpr uint8_t READ_HOLDING = 3;
constexpr uint8_t READ_INPUT = 4;

// Holds one server per test. The helpers dereference it without a check, so a test has to call
// startWith before using them.
class ModbusServerTest : public ::testing::Test {
protected:
    // Takes the options by value, so that turning Modbus on does not touch the caller's copy. It
    // returns void because the ASSERT macros need that.
    void startWith(SimOptions options) {
        options.modbus = true;
        // The callback can run on the server's threads while a test reads the log, hence the lock.
        server = std::make_unique<SimServer>(options, [this](const std::string& line) {
            std::lock_guard lock(logMutex);
            logLines.push_back(line);
        });
        std::string error;
        ASSERT_TRUE(server->start(&error)) << error;
        ASSERT_NE(server->modbus(), nullptr);
    }

    // Looks up the module's present address but assumes the default port, so it no longer fits a
    // module that was moved to another one.
    net::Endpoint endpointOf(size_t index) const {
        return {server->snapshot()[index].address, MODBUS_PORT};
    }

    // Uses the same steady clock and starting point as the server's readings; the whole
    // milliseconds match the step of the search in readsRegisters.
    std::chrono::milliseconds sinceStart() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - server->modbus()->readingsStart());
    }

    // Asks and says whether the answer is the module's reading of these registers
    // at some moment while it was asked: the values move.
    ::testing::AssertionResult readsRegisters(ModbusTestClient& client, size_t index, uint8_t unit,
                                              uint8_t function, uint16_t address, uint16_t count,
                                              uint8_t answeringUnit) {
        // The two times bracket the request, so the moment at which the server took its reading
        // lies between them.
        const auto from = sinceStart();
        const auto answer = client.ask(unit, ReadPdu(function, address, count), WAIT);
        const auto to = sinceStart();
        if (!answer)
            return ::testing::AssertionFailure() << "no answer";
        // An answer from the wrong unit or to an earlier request fails here, before its values are
        // looked at.
        if (answer->unit != answeringUnit || answer->transaction != client.lastTransaction())
            return ::testing::AssertionFailure()
                   << "unit id " << int(answer->unit) << ", transaction " << answer->transaction;
        // The calibration is read once, after the answer, so it must not change while this helper
        // runs.
        const DeviceParamStore params = server->snapshot()[index].params;
        for (auto at = from; at <= to; at += 1ms) {
            const ModbusReading reading =
                Measured(TrueValuesAt(index, at), params.tempCalib, params.humCalib);
            // Register 0 is the temperature and register 1 the humidity. The array has just these
            // two, so address + count must not exceed 2.
            const uint16_t registers[] = {static_cast<uint16_t>(reading.temperatureTenths),
                                          reading.humidityTenths};
            // The expected PDU is the function, the number of data bytes and then each register
            // with its high byte first: 205 tenths become 0x00 0xCD.
            std::vector<uint8_t> expected{function, static_cast<uint8_t>(2 * count)};
            for (uint16_t r = address; r < address + count; ++r) {
                expected.push_back(static_cast<uint8_t>(registers[r] >> 8));
                expected.push_back(static_cast<uint8_t>(registers[r]));
            }
            // One matching millisecond is enough, because the server's exact moment is not known.
            if (answer->pdu == expected)
                return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "not the reading: " << ::testing::PrintToString(answer->pdu);
    }

    // Returns a copy, so that a matcher can go through it while the server goes on logging.
    std::vector<std::string> log() {
        std::lock_guard lock(logMutex);
        return logLines;
    }

    // Declared before the server, so they outlive its threads.
    std::mutex logMutex;
    std::vector<std::string> logLines;
    std::unique_ptr<SimServer> server;
};

// Function codes 3 and 4 read the same two registers. Unit id 255 is answered as 255 rather than
// with the module's own id, which is what the last argument checks.
TEST_F(ModbusServerTest, answersReadsFromTheRegisterMapAndNothingElseChangesIt) {
    startWith(SimOptions{});
    ModbusTestClient client;
    ASSERT_EQ(client.connect(endpointOf(0)), 0);

    EXPECT_TRUE(readsRegisters(client, 0, 1, READ_HOLDING, 0, 2, 1));
    EXPECT_TRUE(readsRegisters(client, 0, 1, READ_INPUT, 0, 2, 1));
    EXPECT_TRUE(readsRegisters(client, 0, 1, READ_HOLDING, MODBUS_REGISTER_HUMIDITY, 1, 1));
    EXPECT_TRUE(readsRegisters(client, 0, MODBUS_UNIT_ANY, READ_INPUT, 0, 1, MODBUS_UNIT_ANY));

    struct Case {
        const char* what;
        std::vector<uint8_t> pdu;
        std::vector<uint8_t> answer;
    };
    // An exception sends back the function with its top bit set, so 3 becomes 0x83 and 0x2B
    // becomes 0xAB. Code 1 means an unknown function, 2 an address outside the map and 3 a bad
    // count or length. Coils and discrete inputs get 2: their functions are known, but there is
    // nothing at the address.
    const Case cases[] = {
        {"past the map", ReadPdu(READ_HOLDING, 2, 1), {0x83, 2}},
        {"running past the map", ReadPdu(READ_INPUT, 1, 2), {0x84, 2}},
        {"count 0", ReadPdu(READ_HOLDING, 0, 0), {0x83, 3}},
        {"no coils", ReadPdu(1, 0, 1), {0x81, 2}},
        {"no discrete inputs", ReadPdu(2, 0, 1), {0x82, 2}},
        {"write single register", {6, 0, 0, 0x03, 0xE7}, {0x86, 1}},
        {"write multiple registers", {16, 0, 0, 0, 2, 4, 0, 1, 0, 2}, {0x90, 1}},
        {"write single coil", {5, 0, 0, 0xFF, 0}, {0x85, 1}},
        {"read device identification", {0x2B, 0x0E, 1, 0}, {0xAB, 1}},
        {"a read one byte too long", {3, 0, 0, 0, 1, 0}, {0x83, 3}},
        {"a read without its count", {3, 0, 0}, {0x83, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto answer = client.ask(1, c.pdu, WAIT);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->unit, 1);
        EXPECT_EQ(answer->pdu, c.answer);
    }
    // The writes changed nothing: the registers still hold the readings.
    EXPECT_TRUE(readsRegisters(client, 0, 1, READ_HOLDING, 0, 2, 1));
    // Four reads before the table, one after it and 11 rows make 16, so exceptions count as
    // answers too.
    EXPECT_TRUE(
        WaitFor([&] { return server->modbus()->stats().answers == 5u + std::size(cases); }));
}

TEST_F(ModbusServerTest, anotherUnitIdIsNotAnsweredAndTheConnectionStaysOpen) {
    startWith(SimOptions{});
    ModbusTestClient client;
    ASSERT_EQ(client.connect(endpointOf(1)), 0); // unit id 2
    // Leaves out 2, the module's own id, and 255, which any serving module answers.
    for (uint8_t unit : {0, 1, 3, 254}) {
        SCOPED_TRACE(int(unit));
        EXPECT_FALSE(client.ask(unit, ReadPdu(READ_HOLDING, 0, 1), QUIET));
    }
    // Uses the same client, which proves that the four ignored requests did not end the
    // connection.
    EXPECT_TRUE(readsRegisters(client, 1, 2, READ_HOLDING, 0, 1, 2));
    EXPECT_TRUE(WaitFor([&] {
        const ModbusStats stats = server->modbus()->stats();
        return stats.requests == 5u && stats.unanswered == 4u && stats.answers == 1u;
    }));
    // The log counts modules from 1, so index 1 shows up as module 2.
    EXPECT_THAT(log(), ::testing::Contains(
                           ::testing::HasSubstr("module 2 Modbus-TCP from 192.168.0.102:")));
}

TEST_F(ModbusServerTest, modulesRefuseStaySilentOrAnswerWithAnExceptionOrAWrongUnitId) {
    SimOptions options;
    options.modules = 5;
    options.modbusExceptionCode = 6;
    // The keys are module indexes, not unit ids; index 0 is not listed and serves normally.
    options.modbusBehaviours = {{1, ModbusBehaviour::Refuse},
                                {2, ModbusBehaviour::Silent},
                                {3, ModbusBehaviour::Exception},
                                {4, ModbusBehaviour::WrongUnit}};
    startWith(options);

    ModbusTestClient refusing;
    // The refusing module has no listener at all, so the connection itself fails and no request is
    // ever sent.
    EXPECT_EQ(refusing.connect(endpointOf(1)), ECONNREFUSED);
    EXPECT_EQ(server->modbus()->status()[1].notListening, "refuses connections");

    struct Case {
        size_t module;
        uint8_t unit;
        std::optional<uint8_t> answeringUnit; // empty: no answer
        std::vector<uint8_t> answer;          // empty: the readings
    };
    // Three rows expect silence: the two for the silent module and unit id 9 at module 3, which
    // even the exception behaviour ignores. They make up the unanswered count at the end. Module 4
    // answers as 5 whether it is asked for 77 or for 5.
    const Case cases[] = {
        {2, 3, {}, {}},       {2, MODBUS_UNIT_ANY, {}, {}},
        {3, 4, 4, {0x83, 6}}, {3, MODBUS_UNIT_ANY, MODBUS_UNIT_ANY, {0x83, 6}},
        {3, 9, {}, {}},       {4, 77, 5, {}},
        {4, 5, 5, {}},        {0, 1, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("module index " + std::to_string(c.module) + ", unit " +
                     std::to_string(c.unit));
        ModbusTestClient client;
        ASSERT_EQ(client.connect(endpointOf(c.module)), 0);
        if (!c.answeringUnit) {
            EXPECT_FALSE(client.ask(c.unit, ReadPdu(READ_HOLDING, 0, 2), QUIET));
        } else if (c.answer.empty()) {
            EXPECT_TRUE(
                readsRegisters(client, c.module, c.unit, READ_HOLDING, 0, 2, *c.answeringUnit));
        } else {
            const auto answer = client.ask(c.unit, ReadPdu(READ_HOLDING, 0, 2), WAIT);
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->unit, *c.answeringUnit);
            EXPECT_EQ(answer->pdu, c.answer);
        }
    }
    // The silent module heard both requests.
    EXPECT_TRUE(WaitFor([&] { return server->modbus()->stats().unanswered == 3u; }));
}

// An idle connection gives way to a new one, but a connection in the middle of a request does not;
// when all of them are, the new one is closed instead.
TEST_F(ModbusServerTest, aModuleTakesAtMostItsMaximumAndMakesRoomByClosingTheQuietest) {
    startWith(SimOptions{});
    const unsigned maximum = server->snapshot()[0].record.maxConnections();
    ASSERT_EQ(maximum, 4u);
    // All but the first in the middle of a request: only the first may make room.
    const std::vector<uint8_t> half{0x12, 0x34, 0, 0, 0, 6, 1};
    std::vector<std::unique_ptr<ModbusTestClient>> open;
    for (unsigned i = 0; i < maximum; ++i) {
        open.push_back(std::make_unique<ModbusTestClient>());
        ASSERT_EQ(open.back()->connect(endpointOf(0)), 0);
        // A completed read shows that the server has accepted this connection before the next one
        // is opened.
        ASSERT_TRUE(readsRegisters(*open.back(), 0, 1, READ_HOLDING, 0, 1, 1));
        // Skips the first client, so it is the one connection without a request under way and must
        // be the one displaced.
        if (i > 0) {
            ASSERT_TRUE(open.back()->sendBytes(half));
        }
    }
    ASSERT_TRUE(WaitFor([&] { return server->modbus()->status()[0].connections == maximum; }));
    ModbusTestClient newcomer;
    ASSERT_EQ(newcomer.connect(endpointOf(0)), 0);
    EXPECT_TRUE(readsRegisters(newcomer, 0, 1, READ_HOLDING, 0, 1, 1));
    EXPECT_TRUE(open.front()->closedByServer(WAIT));
    EXPECT_EQ(server->modbus()->stats().displaced, 1u);

    // Every connection now mid-request but the newcomer's: it goes for the next.
    ASSERT_TRUE(newcomer.sendBytes(half));
    ModbusTestClient beyond;
    ASSERT_EQ(beyond.connect(endpointOf(0)), 0); // the kernel takes it, the module closes it
    EXPECT_TRUE(beyond.closedByServer(WAIT));
    EXPECT_EQ(server->modbus()->stats().turnedAway, 1u);
    // Still 1 from the newcomer, so turning a client away is counted apart from displacing one.
    EXPECT_EQ(server->modbus()->stats().displaced, 1u);
    EXPECT_EQ(server->modbus()->status()[0].connections, maximum);

    // Another module's maximum is its own.
    ModbusTestClient other;
    ASSERT_EQ(other.connect(endpointOf(1)), 0);
    EXPECT_TRUE(readsRegisters(other, 1, 2, READ_HOLDING, 0, 1, 2));

    open.back()->close();
    // The server has to notice the close first. Until then it still counts the full maximum, with
    // every connection in mid-request, and would turn the next client away.
    ASSERT_TRUE(WaitFor([&] { return server->modbus()->status()[0].connections == maximum - 1; }));
    ModbusTestClient later;
    ASSERT_EQ(later.connect(endpointOf(0)), 0);
    EXPECT_TRUE(readsRegisters(later, 0, 1, READ_HOLDING, 0, 1, 1));
}

TEST_F(ModbusServerTest, idleAndUnfinishedConnectionsAreClosedAndOthersServed) {
    SimOptions options;
    // The two limits differ so that both paths are used: 300 ms for a connection without a
    // request, 100 ms to finish one that has begun.
    options.modbusIdleTimeout = 300ms;
    options.modbusRequestTimeout = 100ms;
    startWith(options);
    const unsigned maximum = server->snapshot()[0].record.maxConnections();
    // What held a module: idle connections up to its maximum, and one with
    // half a request.
    std::vector<std::unique_ptr<ModbusTestClient>> idle;
    // Opens one fewer than the maximum, which leaves room for the unfinished request below without
    // displacing anyone.
    for (unsigned i = 0; i + 1 < maximum; ++i) {
        idle.push_back(std::make_unique<ModbusTestClient>());
        ASSERT_EQ(idle.back()->connect(endpointOf(0)), 0);
    }
    ModbusTestClient partial;
    ASSERT_EQ(partial.connect(endpointOf(0)), 0);
    ASSERT_TRUE(partial.sendBytes({0x12, 0x34, 0, 0, 0, 6, 1, 3}));
    ASSERT_TRUE(WaitFor([&] { return server->modbus()->status()[0].connections == maximum; }));

    EXPECT_TRUE(partial.closedByServer(WAIT));
    for (const auto& client : idle)
        EXPECT_TRUE(client->closedByServer(WAIT));
    // Three idle connections and the unfinished one make four: both limits feed the same counter.
    EXPECT_EQ(server->modbus()->stats().timedOut, maximum);
    ASSERT_TRUE(WaitFor([&] { return server->modbus()->status()[0].connections == 0u; }));

    // One byte at a time does not keep a request alive past its time.
    ModbusTestClient trickle;
    ASSERT_EQ(trickle.connect(endpointOf(0)), 0);
    const std::vector<uint8_t> request{0x00, 0x01, 0, 0, 0, 6, 1, 3, 0, 0, 0, 1};
    // Taken before the first byte, so that the comparison below shows that no late answer was
    // sent.
    const uint64_t answers = server->modbus()->stats().answers;
    bool closed = false;
    // Waiting for a close also serves as the pause between bytes. If each byte restarted the 100
    // ms, a gap of 80 ms would never exceed it and all 12 bytes would get through.
    for (size_t i = 0; i < request.size() && !closed; ++i) {
        // Each byte comes a little under the request's time after the last.
        closed = !trickle.sendBytes({request[i]}) || trickle.closedByServer(80ms);
    }
    EXPECT_TRUE(closed) << "the whole request came in, a byte at a time";
    EXPECT_EQ(server->modbus()->stats().answers, answers);

    // A client that keeps asking is served all along.
    ModbusTestClient busy;
    ASSERT_EQ(busy.connect(endpointOf(0)), 0);
    // Eight rounds of 100 ms add up to well over the idle limit of 300 ms, so the client survives
    // only because each request starts that limit anew.
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(readsRegisters(busy, 0, 1, READ_HOLDING, 0, 1, 1)) << i;
        EXPECT_FALSE(busy.closedByServer(100ms)) << i;
    }
    EXPECT_TRUE(busy.closedByServer(WAIT)); // until it goes quiet
}

TEST_F(ModbusServerTest, framesAreTakenAsTheyArriveAndAnythingElseEndsTheConnection) {
    startWith(SimOptions{});
    ModbusTestClient client;
    ASSERT_EQ(client.connect(endpointOf(0)), 0);
    // One frame in two pieces, then two frames in one piece.
    const std::vector<uint8_t> head{0x12, 0x34, 0, 0, 0, 6, 1, 3};
    const std::vector<uint8_t> tail{0, 0, 0, 1};
    ASSERT_TRUE(client.sendBytes(head));
    // The pause keeps the two pieces from arriving as one and shows that an unfinished frame gets
    // no answer. It has to be shorter than the request timeout, which this test leaves at its
    // default.
    EXPECT_FALSE(client.receive(QUIET));
    ASSERT_TRUE(client.sendBytes(tail));
    auto answer = client.receive(WAIT);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->transaction, 0x1234);
    // Function, byte count and one register of two bytes; the two-register read below gives 6.
    EXPECT_EQ(answer->pdu.size(), 4u);
    // A read and a write in one piece: the answers must come in the order of the requests, told
    // apart by transaction ids 1 and 2.
    ASSERT_TRUE(client.sendBytes({0, 1, 0, 0, 0, 6, 1, 4, 0, 0, 0, 2, //
                                  0, 2, 0, 0, 0, 6, 1, 6, 0, 0, 0, 1}));
    answer = client.receive(WAIT);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->transaction, 1);
    EXPECT_EQ(answer->pdu.size(), 6u);
    answer = client.receive(WAIT);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->transaction, 2);
    EXPECT_EQ(answer->pdu, (std::vector<uint8_t>{0x86, 1}));

    // The HTTP text fails on its third and fourth bytes, which stand where the protocol id must be
    // 0. The third row sends just 8 of the 261 bytes it announces.
    const std::vector<std::vector<uint8_t>> notModbus = {
        {0, 1, 0, 1, 0, 6, 1, 3, 0, 0, 0, 1}, // protocol id 1
        {0, 1, 0, 0, 0, 1, 1},                // a unit id and no function
        {0, 1, 0, 0, 0, 255, 1, 3},           // longer than any PDU
        {'G', 'E', 'T', ' ', '/', ' ', 'H'},
    };
    for (const auto& bytes : notModbus) {
        SCOPED_TRACE(::testing::PrintToString(bytes));
        // Takes a new connection for each row, while the first client stays open to show that it
        // is not affected.
        ModbusTestClient wrong;
        ASSERT_EQ(wrong.connect(endpointOf(0)), 0);
        ASSERT_TRUE(wrong.sendBytes(bytes));
        EXPECT_TRUE(wrong.closedByServer(WAIT));
    }
    // The module goes on answering.
    EXPECT_TRUE(readsRegisters(client, 0, 1, READ_HOLDING, 0, 2, 1));
}

TEST_F(ModbusServerTest, followsNetworkWritesToANewAddressPortAndWorkMode) {
    startWith(SimOptions{});
    SimTestClient tool;
    ASSERT_TRUE(tool.ok());
    const Mac mac = server->snapshot()[0].mac;
    // Kept from before the write, because endpointOf would give the new address afterwards.
    const net::Endpoint before = endpointOf(0);
    ModbusTestClient open;
    ASSERT_EQ(open.connect(before), 0);
    ASSERT_TRUE(readsRegisters(open, 0, 1, READ_HOLDING, 0, 1, 1));

    // The write carries a whole record, so it starts from the module's present one and changes
    // only what is to move.
    NetParamRecord record = server->snapshot()[0].record;
    record.setStaticIp(0x0A141E28); // 10.20.30.40
    ConnectionEntry entry = record.connection(0);
    entry.localPort = 1502;
    record.setConnection(0, entry);
    ASSERT_TRUE(tool.send(EncodeWriteNetRequest(record, mac)));
    // Once the acknowledgement is out, the module is at its new endpoint.
    ASSERT_EQ(tool.replies(1, WAIT).size(), 1u);
    const net::Endpoint after{0x0A141E28, 1502};
    // A connection to the old endpoint does not outlive the move.
    EXPECT_TRUE(open.closedByServer(WAIT));
    ModbusTestClient client;
    EXPECT_EQ(client.connect(before), ECONNREFUSED);
    ASSERT_EQ(client.connect(after), 0);
    EXPECT_TRUE(readsRegisters(client, 0, 1, READ_HOLDING, 0, 2, 1));
    EXPECT_EQ(server->modbus()->status()[0].listening, after);
    const auto state = server->stateJson();
    EXPECT_EQ(state["modules"][0]["modbus"]["listening"], "10.20.30.40:1502");
    EXPECT_EQ(state["modules"][0]["modbus"]["unit"], 1);

    // In work mode TCP client the module listens on nothing.
    record.setWorkMode(WORK_MODE_CLIENT);
    ASSERT_TRUE(tool.send(EncodeWriteNetRequest(record, mac)));
    ASSERT_EQ(tool.replies(1, WAIT).size(), 1u);
    EXPECT_TRUE(client.closedByServer(WAIT));
    EXPECT_EQ(client.connect(after), ECONNREFUSED);
    EXPECT_EQ(server->stateJson()["modules"][0]["modbus"]["notListening"],
              "work mode TCP client: listens on nothing");

    // No address of a host: no listener, least of all one on 0.0.0.0 that would
    // answer at every address.
    record.setWorkMode(WORK_MODE_SERVER);
    record.setStaticIp(0);
    ASSERT_TRUE(tool.send(EncodeWriteNetRequest(record, mac)));
    ASSERT_EQ(tool.replies(1, WAIT).size(), 1u);
    EXPECT_EQ(server->modbus()->status()[0].notListening, "0.0.0.0 is no host address");
    EXPECT_EQ(client.connect({net::LOOPBACK_ADDRESS, 1502}), ECONNREFUSED);

    // A factory reset brings the old endpoint back.
    ASSERT_TRUE(tool.send(EncodeFactoryResetRequest(mac)));
    // The reset restores the address and also port 502, which the connection to the earlier
    // endpoint relies on.
    ASSERT_EQ(tool.replies(1, WAIT).size(), 1u);
    ASSERT_EQ(client.connect(before), 0);
    EXPECT_TRUE(readsRegisters(client, 0, 1, READ_HOLDING, 0, 2, 1));
}

// Unlike a network write, a device write leaves the connection open: the same client goes on under
// the new unit id, and the old one is ignored from then on.
TEST_F(ModbusServerTest, followsADeviceWriteToANewUnitIdOnItsOpenConnections) {
    startWith(SimOptions{});
    SimTestClient tool;
    ASSERT_TRUE(tool.ok());
    ModbusTestClient client;
    ASSERT_EQ(client.connect(endpointOf(0)), 0);
    ASSERT_TRUE(readsRegisters(client, 0, 1, READ_HOLDING, 0, 1, 1));

    DeviceParamStore params = server->snapshot()[0].params;
    params.modbusAddress = 42;
    ASSERT_TRUE(tool.send(EncodeDeviceParamRequest(server->snapshot()[0].mac, PARAM_OP_WRITE,
                                                   StandardDeviceParamList(), params)));
    // Waits for the acknowledgement, so that the next request meets the new unit id.
    ASSERT_EQ(tool.replies(1, WAIT).size(), 1u);
    EXPECT_TRUE(readsRegisters(client, 0, 42, READ_HOLDING, 0, 2, 42));
    EXPECT_FALSE(client.ask(1, ReadPdu(READ_HOLDING, 0, 1), QUIET));
    EXPECT_TRUE(readsRegisters(client, 0, MODBUS_UNIT_ANY, READ_INPUT, 0, 2, MODBUS_UNIT_ANY));
    EXPECT_EQ(server->modbus()->status()[0].unit, 42);
    // Index 0 is module 1 in the log, and the whole line has to match.
    EXPECT_THAT(log(), ::testing::Contains("module 1 Modbus-TCP: unit id now 42"));
}

TEST_F(ModbusServerTest, modulesOnOneEndpointTakeItInTurn) {
    SimOptions options;
    // Gives three modules the same endpoint. Only one can bind it; the others report the system's
    // error and wait for it.
    options.factoryAddress = 0xC0A80032; // 192.168.0.50 for all, as out of the box
    startWith(options);
    const auto status = server->modbus()->status();
    ASSERT_EQ(status.size(), 3u);
    EXPECT_EQ(status[0].listening, (net::Endpoint{0xC0A80032, MODBUS_PORT}));
    EXPECT_THAT(status[1].notListening, ::testing::HasSubstr("Address already in use"));
    EXPECT_THAT(status[2].notListening, ::testing::HasSubstr("Address already in use"));

    SimTestClient tool;
    ASSERT_TRUE(tool.ok());
    NetParamRecord record = server->snapshot()[0].record;
    record.setStaticIp(0xC0A80033);
    ASSERT_TRUE(tool.send(EncodeWriteNetRequest(record, server->snapshot()[0].mac)));
    ASSERT_EQ(tool.replies(1, WAIT).size(), 1u);

    ModbusTestClient first;
    ASSERT_EQ(first.connect({0xC0A80033, MODBUS_PORT}), 0);
    EXPECT_TRUE(readsRegisters(first, 0, 1, READ_HOLDING, 0, 1, 1));
    ModbusTestClient second;
    ASSERT_EQ(second.connect({0xC0A80032, MODBUS_PORT}), 0);
    // An answer from unit id 2 shows that the module at index 1 took over the endpoint, while
    // index 2 goes on waiting.
    EXPECT_TRUE(readsRegisters(second, 1, 2, READ_HOLDING, 0, 1, 2));
    EXPECT_FALSE(server->modbus()->status()[2].listening);
}

// Client and server run in one process, which therefore holds both ends of a thousand connections
// at once.
TEST_F(ModbusServerTest, aThousandModulesAnswerOnConnectionsOpenAtOnce) {
    SimOptions options;
    options.modules = 1000;
    options.quiet = true;
    startWith(options);
    const auto modules = server->snapshot();
    std::vector<std::unique_ptr<ModbusTestClient>> clients;
    for (const SimModule& module : modules) {
        clients.push_back(std::make_unique<ModbusTestClient>());
        ASSERT_EQ(clients.back()->connect({module.address, MODBUS_PORT}), 0) << module.index;
    }
    for (size_t i = 0; i < clients.size(); ++i) {
        // Read from the module rather than computed from its index, since a unit id is a single
        // byte and cannot count up to 1000.
        const uint8_t unit = modules[i].params.modbusAddress;
        ASSERT_TRUE(clients[i]->sendBytes({0, 1, 0, 0, 0, 6, unit, READ_INPUT, 0, 0, 0, 2}));
    }
    // Answers are read only after the last request is sent, so a server that handled just one
    // connection at a time would be found out.
    for (size_t i = 0; i < clients.size(); ++i) {
        const auto answer = clients[i]->receive(WAIT);
        ASSERT_TRUE(answer) << i;
        EXPECT_EQ(answer->unit, modules[i].params.modbusAddress);
        // Checks the length for two registers and not the values, which move.
        ASSERT_EQ(answer->pdu.size(), 6u);
    }
    EXPECT_TRUE(WaitFor([&] { return server->modbus()->stats().answers == 1000u; }));
}

TEST_F(ModbusServerTest, readingsAreTheTrueValuesPlusTheCalibrationAndFollowItsWrite) {
    SimOptions options;
    options.modules = 3;
    // Fixed true values do not move, so module 0 can be compared with exact bytes instead of
    // through readsRegisters.
    options.trueValues = {{0, {20.0, 50.0}}};
    options.sensorFaults = {{1, SensorFault::Stuck}, {2, SensorFault::Exception}};
    startWith(options);
    SimTestClient tool;
    ASSERT_TRUE(tool.ok());
    // Opens a new connection each time and asks unit id 255, so it need not know the module's own
    // id. An empty result means no connection or no answer.
    const auto registers = [&](size_t index) -> std::optional<std::vector<uint8_t>> {
        ModbusTestClient client;
        if (client.connect(endpointOf(index)) != 0)
            return std::nullopt;
        const auto answer = client.ask(MODBUS_UNIT_ANY, ReadPdu(READ_HOLDING, 0, 2), WAIT);
        return answer ? std::optional(answer->pdu) : std::nullopt;
    };
    // Gives true only once the write is acknowledged, so a read that follows already sees the new
    // calibration.
    const auto calibrate = [&](size_t index, float temp, float hum) {
        DeviceParamStore params = server->snapshot()[index].params;
        params.tempCalib = temp;
        params.humCalib = hum;
        return tool.send(EncodeDeviceParamRequest(server->snapshot()[index].mac, PARAM_OP_WRITE,
                                                  StandardDeviceParamList(), params)) &&
               tool.replies(1, WAIT).size() == 1;
    };
    // 20.0 - 0.5 (the factory's temperature calibration) and 50.0: 195 and 500.
    EXPECT_EQ(registers(0), (std::vector<uint8_t>{3, 4, 0, 195, 0x01, 0xF4}));
    ASSERT_TRUE(calibrate(0, 1.5f, -2.0f));
    // 20.0 + 1.5 gives 215, and 50.0 - 2.0 gives 480, which is 0x01E0.
    EXPECT_EQ(registers(0), (std::vector<uint8_t>{3, 4, 0, 215, 0x01, 0xE0}));
    ASSERT_TRUE(calibrate(0, -30.0f, 60.0f)); // below zero; humidity stops at 100 %
    // 20.0 - 30.0 is -100 tenths, sent in two's complement as 0xFF9C; 50.0 + 60.0 is capped at
    // 1000, or 0x03E8.
    EXPECT_EQ(registers(0), (std::vector<uint8_t>{3, 4, 0xFF, 0x9C, 0x03, 0xE8}));

    const auto stuck = registers(1);
    // Needed because two empty results would compare equal below.
    ASSERT_TRUE(stuck);
    ASSERT_TRUE(calibrate(1, 5.0f, 5.0f));
    // The stuck sensor holds its registers even against a new calibration of 5.0 on both values.
    EXPECT_EQ(registers(1), stuck);
    EXPECT_EQ(registers(2), (std::vector<uint8_t>{0x83, MODBUS_SERVER_DEVICE_FAILURE}));
}

} // namespace
} // namespace velqor::sim
