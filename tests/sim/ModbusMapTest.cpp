/*
 * Checks the decisions behind the simulated Modbus side without opening a connection. Received
 * bytes are first cut into a frame, the frame then leads to a reply, an exception or silence, and
 * the readings are computed from true values, calibration and a time passed in as an argument. The
 * last test derives the endpoint, unit id and connection limit from a module's state. As inputs
 * are plain values, the tests share nothing and can run in any order.
 */
#include "ModbusMap.h"
#include "ModbusServer.h"
#include "SimModule.h"

#include "NetParamRecord.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace velqor::sim {
namespace {

using namespace std::chrono_literals;
using Kind = ModbusAnswer::Kind;
using State = ModbusFrame::State;

// Builds a request with transaction id 7. The length field counts the unit id as well as the PDU,
// so Frame(1, {3, 0, 0, 0, 2}) yields 0 7 0 0 0 6 1 3 0 0 0 2, 12 bytes in all.
std::vector<uint8_t> Frame(uint8_t unit, const std::vector<uint8_t>& pdu) {
    const auto length = static_cast<uint16_t>(pdu.size() + 1);
    // The vector starts out zeroed, which supplies protocol id 0 and the high byte of the
    // transaction id.
    std::vector<uint8_t> frame(MBAP_HEADER_SIZE + pdu.size());
    frame[1] = 0x07;
    frame[4] = static_cast<uint8_t>(length >> 8);
    frame[5] = static_cast<uint8_t>(length);
    frame[6] = unit;
    std::copy(pdu.begin(), pdu.end(), frame.begin() + MBAP_HEADER_SIZE);
    return frame;
}

// The size is that of the first frame alone, so that a caller can take it off the front and look
// again; it is 0 unless the frame is complete.
TEST(ModbusFrame, aFrameIsCompleteOnlyWithAllTheBytesItsHeaderAnnounces) {
    const std::vector<uint8_t> read = Frame(1, {3, 0, 0, 0, 2});
    std::vector<uint8_t> two = read;
    two.insert(two.end(), read.begin(), read.end());
    // Six bytes up to the end of the length field, then the 254 it announces: the unit id and a
    // PDU of 253 bytes, the longest Modbus allows.
    std::vector<uint8_t> longest(6 + 254, 0);
    longest[4] = 0;
    longest[5] = 254;
    std::vector<uint8_t> tooLong = longest;
    // Announces 261 bytes in all while the vector holds 260. The frame still has to be malformed
    // rather than incomplete, so the length is judged before waiting for the rest.
    tooLong[5] = 255;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        State state;
        size_t size;
    };
    const Case cases[] = {
        {"nothing", {}, State::Incomplete, 0},
        {"half a header", {0, 7, 0, 0, 0}, State::Incomplete, 0},
        {"a header without its PDU", {0, 7, 0, 0, 0, 6, 1, 3}, State::Incomplete, 0},
        {"a read", read, State::Complete, 12},
        {"two reads", two, State::Complete, 12},
        {"the longest PDU", longest, State::Complete, 260},
        {"longer than any PDU", tooLong, State::Malformed, 0},
        {"protocol id 1", {0, 7, 0, 1, 0, 6, 1, 3, 0, 0, 0, 1}, State::Malformed, 0},
        {"length 1: no function", {0, 7, 0, 0, 0, 1, 1}, State::Malformed, 0},
        {"length 0", {0, 7, 0, 0, 0, 0}, State::Malformed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ModbusFrame frame = FrameAtFront(c.bytes);
        EXPECT_EQ(frame.state, c.state);
        EXPECT_EQ(frame.size, c.size);
    }
    const ModbusFrame frame = FrameAtFront(read);
    EXPECT_EQ(frame.unit, 1);
    EXPECT_EQ(frame.function, 3);
}

// The unit id is settled before the function: a write to unit 8 gets silence, not an exception.
// Coils count as a reply here, because this step does not look at the register map. A write gets
// exception 1, and a read of the wrong length gets 3.
TEST(ModbusAnswer, eachBehaviourAnswersItsUnitIdsAsDocumented) {
    const auto read = [](uint8_t unit) { return Frame(unit, {3, 0, 0, 0, 2}); };
    struct Case {
        const char* what;
        std::vector<uint8_t> frame;
        ModbusBehaviour behaviour;
        ModbusAnswer answer;
    };
    const Case cases[] = {
        {"its unit id", read(7), ModbusBehaviour::Serve, {Kind::Reply, 7}},
        {"unit id 255", read(255), ModbusBehaviour::Serve, {Kind::Reply, 255}},
        {"another unit id", read(8), ModbusBehaviour::Serve, {Kind::None, 8}},
        {"unit id 0", read(0), ModbusBehaviour::Serve, {Kind::None, 0}},
        {"input registers", Frame(7, {4, 0, 0, 0, 2}), ModbusBehaviour::Serve, {Kind::Reply, 7}},
        {"coils", Frame(7, {1, 0, 0, 0, 1}), ModbusBehaviour::Serve, {Kind::Reply, 7}},
        {"write single register",
         Frame(7, {6, 0, 0, 0, 9}),
         ModbusBehaviour::Serve,
         {Kind::Exception, 7, 1}},
        {"write multiple registers",
         Frame(7, {16, 0, 0, 0, 1, 2, 0, 9}),
         ModbusBehaviour::Serve,
         {Kind::Exception, 7, 1}},
        {"write a register of another unit id",
         Frame(8, {6, 0, 0, 0, 9}),
         ModbusBehaviour::Serve,
         {Kind::None, 8}},
        {"a read too short",
         Frame(7, {3, 0, 0, 0}),
         ModbusBehaviour::Serve,
         {Kind::Exception, 7, 3}},
        {"a read too long",
         Frame(7, {3, 0, 0, 0, 1, 0}),
         ModbusBehaviour::Serve,
         {Kind::Exception, 7, 3}},
        {"silent", read(7), ModbusBehaviour::Silent, {Kind::None, 7}},
        {"refusing", read(7), ModbusBehaviour::Refuse, {Kind::None, 7}},
        {"exception", read(7), ModbusBehaviour::Exception, {Kind::Exception, 7, 6}},
        {"exception to a write",
         Frame(255, {6, 0, 0, 0, 9}),
         ModbusBehaviour::Exception,
         {Kind::Exception, 255, 6}},
        {"exception, another unit id", read(8), ModbusBehaviour::Exception, {Kind::None, 8}},
        {"wrong unit id", read(8), ModbusBehaviour::WrongUnit, {Kind::Reply, 7}},
        {"wrong unit id asked 255", read(255), ModbusBehaviour::WrongUnit, {Kind::Reply, 7}},
        {"wrong unit id, a write",
         Frame(9, {6, 0, 0, 0, 9}),
         ModbusBehaviour::WrongUnit,
         {Kind::Exception, 7, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The module asked has unit id 7, and 6 is the exception code that the Exception behaviour
        // uses.
        EXPECT_EQ(AnswerTo(c.frame, 7, c.behaviour, 6), c.answer);
    }
}

TEST(ModbusReading, moduleShowsTheTrueValuesPlusItsCalibrationInTenths) {
    struct Case {
        TrueValues truth;
        float tempCalib;
        float humCalib;
        ModbusReading shown;
    };
    // Calibration is added first, then the sum is scaled and rounded: 45.0 + 1.25 = 46.25 gives
    // 462.5 and so 463. A temperature of 4000.0 would be 40000 tenths and stops at 32767, the top
    // of a signed 16-bit register.
    const Case cases[] = {
        {{21.0, 45.0}, 0.0f, 0.0f, {210, 450}},     {{21.0, 45.0}, -0.5f, 1.25f, {205, 463}},
        {{-5.04, 0.3}, 0.0f, -1.0f, {-50, 0}},   // humidity not below 0 %
        {{30.0, 99.0}, 0.0f, 5.0f, {300, 1000}}, // nor above 100 %
        {{4000.0, 50.0}, 0.0f, 0.0f, {32767, 500}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Measured(c.truth, c.tempCalib, c.humCalib), c.shown) << c.truth.temperature;
    const ModbusAnswer reply{ModbusAnswer::Kind::Reply, 7, 0};
    EXPECT_EQ(WithSensorFault(reply, SensorFault::None), reply);
    // A stuck sensor leaves the kind of answer alone; it shows in the values, not here.
    EXPECT_EQ(WithSensorFault(reply, SensorFault::Stuck), reply);
    EXPECT_EQ(WithSensorFault(reply, SensorFault::Exception),
              (ModbusAnswer{ModbusAnswer::Kind::Exception, 7, MODBUS_SERVER_DEVICE_FAILURE}));
    // Silence must stay silence: a faulty sensor must not make a module speak up for another unit
    // id.
    const ModbusAnswer none{ModbusAnswer::Kind::None, 9, 0};
    EXPECT_EQ(WithSensorFault(none, SensorFault::Exception), none);
}

TEST(ModbusReading, eachModuleReadsItsOwnPlausibleValuesThatMoveSlowly) {
    const ModbusReading first = ReadingAt(0, 0ms);
    // Matches true values of 21.0 and 45.0 without any calibration.
    EXPECT_EQ(first, (ModbusReading{210, 450}));
    EXPECT_NE(ReadingAt(1, 0ms), first);
    for (size_t index : {0u, 1u, 7u, 999u}) {
        SCOPED_TRACE(index);
        bool moved = false;
        ModbusReading last = ReadingAt(index, 0ms);
        // Walks one hour in steps of a second. Neither value may move by more than a tenth per
        // step, and they stay within 18.0 to 27.5 degrees and 37.0 to 67.0 %.
        for (auto at = 0ms; at <= 3600000ms; at += 1000ms) {
            const ModbusReading reading = ReadingAt(index, at);
            EXPECT_LE(std::abs(reading.temperatureTenths - last.temperatureTenths), 1);
            EXPECT_LE(std::abs(reading.humidityTenths - last.humidityTenths), 1);
            EXPECT_GE(reading.temperatureTenths, 180);
            EXPECT_LE(reading.temperatureTenths, 275);
            EXPECT_GE(reading.humidityTenths, 370);
            EXPECT_LE(reading.humidityTenths, 670);
            // Remembers any change, since a constant reading would pass the limits above as well.
            moved = moved || reading != last;
            last = reading;
        }
        EXPECT_TRUE(moved);
    }
}

TEST(ModbusSide, comesFromTheAddressEntryZeroTheModbusAddressAndTheWorkMode) {
    SimModule module = DefaultModule(4);
    ModbusSide side = ModbusSideOf(module);
    EXPECT_EQ(side.endpoint, (net::Endpoint{0xC0A80069, 502})); // 192.168.0.105
    EXPECT_EQ(side.unit, 5);
    EXPECT_TRUE(side.listens);
    EXPECT_EQ(side.maxConnections, 4u);

    module.address = 0x0A000001;
    ConnectionEntry entry = module.record.connection(0);
    entry.localPort = 1502;
    module.record.setConnection(0, entry);
    module.params.modbusAddress = 200;
    module.record.setWorkMode(WORK_MODE_CLIENT);
    side = ModbusSideOf(module);
    EXPECT_EQ(side.endpoint, (net::Endpoint{0x0A000001, 1502}));
    EXPECT_EQ(side.unit, 200);
    // In client mode the endpoint and unit id are still filled in, so a caller has to look at
    // listens before opening a listener.
    EXPECT_FALSE(side.listens);

    // The recorded maximum is brought into 1 to 8: 0 becomes 1, and 9 and 255 become 8.
    const std::pair<uint8_t, unsigned> maxima[] = {{0, 1}, {1, 1}, {8, 8}, {9, 8}, {255, 8}};
    for (const auto& [recorded, taken] : maxima) {
        module.record.setMaxConnections(recorded);
        EXPECT_EQ(ModbusSideOf(module).maxConnections, taken) << int(recorded);
    }
}

} // namespace
} // namespace velqor::sim
