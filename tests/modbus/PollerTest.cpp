// The readings poller against a fake server over loopback, on a fake clock:
// connections reused, opened again with back-off, time-outs, the bound on
// connections being opened, stop at once; the ring's bound; profile reads.

#include "FakeModbusServer.h"

#include "PollLoop.h"
#include "ProfileReads.h"
#include "ReadingPoller.h"
#include "SampleRing.h"

#include "Wait.h"

#include <gtest/gtest.h>

#include <vector>

namespace velqor::modbus {
namespace {

using namespace std::chrono_literals;
using test::ClosedPort;
using test::FakeModbusServer;

// One sample as the loop handed it over. `module` is the target's index in the list given to the
// fixture, which is how a test tells apart samples that come in no fixed order.
struct Got {
    size_t module;
    Sample sample;
};

// A loop on a fake clock, and the samples it gave.
class PollFixture {
public:
    // The clock and sample callbacks capture `this`, so a fixture must stay where it was built.
    // `got` and `m_now` are declared before `m_loop`, so they exist before the loop and outlive
    // it.
    PollFixture(std::vector<PollTarget> targets, PollOptions options = {}) {
        PollClocks clocks;
        clocks.steady = [this] { return m_now; };
        // The wall clock stands still, so a sample's time stamp can be compared exactly.
        clocks.wall = [] { return std::chrono::system_clock::time_point(1000s); };
        m_loop = std::make_unique<PollLoop>(
            std::move(targets), options,
            [this](size_t module, const Sample& sample) {
                got.push_back({module, sample});
            },
            clocks);
    }
    // Moves the clock to the next tick (every sample has ended) and runs the loop
    // until `samples` have come.
    bool tick(size_t samples) {
        // nextDue() may already lie behind the clock after a skip(); the maximum keeps the steady
        // clock from running backwards.
        m_now = std::max(m_now, m_loop->nextDue());
        return runUntil(samples);
    }
    bool runUntil(size_t samples) {
        // Real time passes here while the sockets work, but the fake clock stands still, so no
        // further tick comes due. `samples` is the total since the fixture was built, not the
        // number of new ones, because `got` is never emptied.
        return velqor::test::WaitFor([&] {
            m_loop->advance();
            m_loop->wait(5ms);
            return got.size() >= samples;
        });
    }
    void skip(std::chrono::milliseconds time) { m_now += time; }
    PollLoop& loop() { return *m_loop; }
    std::vector<Got> got;

private:
    // Starts away from zero, and apart from the wall clock's 1000 s, so that a mix-up of the two
    // clocks would show.
    std::chrono::steady_clock::time_point m_now{100s};
    std::unique_ptr<PollLoop> m_loop;
};

PollTarget Target(uint16_t port, std::vector<PollRead> reads = {{Function::ReadHolding, 0, 2}}) {
    return {"127.0.0.1", port, 1, std::move(reads)};
}

TEST(PollerTest, connectionShallBeReusedForEverySample) {
    FakeModbusServer server(240);
    // Both reads end up in one sample, in the order of the list: register 0, then 5 and 6. The
    // fake server answers with its base value plus the address, hence 240, 245 and 246.
    PollFixture poll(
        {Target(server.port(), {{Function::ReadHolding, 0, 1}, {Function::ReadInput, 5, 2}})});
    for (size_t n = 1; n <= 3; ++n) {
        ASSERT_TRUE(poll.tick(n));
        const Sample& sample = poll.got.back().sample;
        EXPECT_EQ(sample.ending, CheckEnding::Answers);
        ASSERT_EQ(sample.registerCount, 3);
        EXPECT_EQ(sample.registers[0], 240);
        EXPECT_EQ(sample.registers[1], 245);
        EXPECT_EQ(sample.registers[2], 246);
    }
    // Three samples of two reads each make six requests, all over the one connection.
    EXPECT_EQ(server.accepted(), 1);
    EXPECT_EQ(server.requests(), 6);
    EXPECT_EQ(poll.loop().stats().connects, 1u);
    EXPECT_EQ(poll.got[0].sample.at, std::chrono::system_clock::time_point(1000s));
}

TEST(PollerTest, closedConnectionShallBeOpenedAgainAtTheNextTick) {
    FakeModbusServer server;
    PollFixture poll({Target(server.port())});
    ASSERT_TRUE(poll.tick(1));
    server.closeAll();
    // Only wait() runs here, with the clock unmoved, so the loop sees the close between two
    // samples. Without this the next sample could start on a connection that the server has
    // already closed.
    ASSERT_TRUE(velqor::test::WaitFor([&] {
        poll.loop().wait(5ms);
        return poll.loop().stats().open == 0;
    }));
    ASSERT_TRUE(poll.tick(2));
    EXPECT_EQ(poll.got[1].sample.ending, CheckEnding::Answers);
    EXPECT_EQ(server.accepted(), 2);
}

TEST(PollerTest, refusedConnectionShallBeTriedAgainAfterGrowingPauses) {
    PollFixture poll({Target(ClosedPort())});
    // Tried at ticks 0, 1, 3, 7 (pauses of 1, 2 and 4 periods); waiting between.
    const std::vector<bool> waiting{false, false, true, false, true, true, true, false, true};
    // Sample n belongs to tick n - 1. A refusal at tick 0 is retried at 1, then at 1 + 2 = 3 and 3
    // + 4 = 7. The ticks between still give a sample each, which repeats the ending Refused and is
    // marked as waiting.
    for (size_t n = 1; n <= waiting.size(); ++n) {
        ASSERT_TRUE(poll.tick(n)) << n;
        const Sample& sample = poll.got.back().sample;
        EXPECT_EQ(sample.ending, CheckEnding::Refused) << n;
        EXPECT_EQ(sample.waiting, waiting[n - 1]) << n;
        EXPECT_FALSE(sample.answered());
    }
    // Attempts are counted, not successes: ticks 0, 1, 3 and 7.
    EXPECT_EQ(poll.loop().stats().connects, 4u);
    // The pause doubles with each failure in a row: 1000 ms after the first, 4000 ms after the
    // third. Many failures reach the upper bound, yet with a period of 60000 ms the pause is still
    // a whole period.
    EXPECT_EQ(ReconnectDelay(1, 1000ms), 1000ms);
    EXPECT_EQ(ReconnectDelay(3, 1000ms), 4000ms);
    EXPECT_EQ(ReconnectDelay(40, 1000ms), MAX_RECONNECT_DELAY);
    EXPECT_EQ(ReconnectDelay(40, 60000ms), 60000ms);
}

TEST(PollerTest, silentServerShallEndTheSampleByItsTimeOutAndCloseTheConnection) {
    FakeModbusServer server;
    server.setSilent(true);
    PollOptions options;
    options.timeout = 300ms;
    PollFixture poll({Target(server.port())}, options);
    // A single advance() starts the sample. The loop below only waits, so the request reaches the
    // server while the fake clock stays at 100 s.
    poll.loop().advance();
    ASSERT_TRUE(velqor::test::WaitFor([&] {
        poll.loop().wait(5ms);
        return server.requests() == 1;
    }));
    EXPECT_TRUE(poll.got.empty());
    // While a sample is under way, the next thing due is its time-out, 300 ms after the start.
    EXPECT_EQ(poll.loop().nextDue() - std::chrono::steady_clock::time_point(100s), 300ms);
    // Goes exactly to the limit, which must already end the sample. runUntil() is used instead of
    // tick() so that the clock moves by no more than this.
    poll.skip(300ms);
    ASSERT_TRUE(poll.runUntil(1));
    EXPECT_EQ(poll.got[0].sample.ending, CheckEnding::NoAnswer);
    EXPECT_EQ(poll.loop().stats().open, 0u);
    server.setSilent(false);
    ASSERT_TRUE(poll.tick(2));
    EXPECT_EQ(poll.got[1].sample.ending, CheckEnding::Answers);
    // The timed-out connection is not used again: the second sample comes over a second one.
    EXPECT_EQ(server.accepted(), 2);
}

TEST(PollerTest, connectionsBeingOpenedShallStayWithinTheBound) {
    FakeModbusServer server;
    // Modules 0 to 19 are good; the two added below get the indexes 20 and 21.
    std::vector<PollTarget> targets(20, Target(server.port()));
    targets.push_back({"not an address", 502, 1, {{Function::ReadHolding, 0, 1}}});
    targets.push_back(Target(server.port(), {{Function::ReadHolding, 0, 5}})); // too many
    PollOptions options;
    options.openingAtOnce = 3;
    PollFixture poll(targets, options);
    // Unusable targets also give a sample, so all 22 are awaited.
    ASSERT_TRUE(poll.tick(targets.size()));
    // The highest number seen during the whole run, so a brief excess would show as well.
    EXPECT_LE(poll.loop().stats().mostOpening, 3u);
    size_t answered = 0;
    for (const Got& got : poll.got) {
        if (got.module >= 20)
            EXPECT_EQ(got.sample.ending, CheckEnding::Invalid) << got.module;
        else
            answered += got.sample.answered() ? 1 : 0;
    }
    EXPECT_EQ(answered, 20u);
    // Module 21 names the real port, so exactly 20 connections also show that an invalid target is
    // never connected to.
    EXPECT_EQ(server.accepted(), 20);
}

TEST(PollerTest, lateLoopShallPassOverTheTicksItMissed) {
    FakeModbusServer server;
    PollFixture poll({Target(server.port())});
    ASSERT_TRUE(poll.tick(1));
    poll.skip(3500ms);
    ASSERT_TRUE(poll.runUntil(2));
    // With a period of 1000 ms, three ticks have come due after 3500 ms. One sample is taken for
    // them and the other two are counted as late.
    EXPECT_EQ(poll.loop().stats().lateTicks, 2u);
    EXPECT_EQ(poll.got.size(), 2u);
}

TEST(PollerTest, pollerShallStopAtOnceWhileASampleWaits) {
    FakeModbusServer server;
    server.setSilent(true);
    PollerOptions options;
    // The poller runs on real time here. With period and time-out both at their maximum, nothing
    // but stop() can end the wait within the test.
    options.poll.period = MAX_POLL_PERIOD;
    options.poll.timeout = MAX_POLL_PERIOD;
    ReadingPoller poller({Target(server.port())}, options);
    ASSERT_TRUE(poller.start());
    // Makes sure that stop() falls in the middle of a sample, after the request has gone out.
    ASSERT_TRUE(velqor::test::WaitFor([&] { return server.requests() == 1; }));
    poller.stop(); // a minute before the sample would end
    // The interrupted sample is dropped: it is neither handed over nor kept as the latest.
    EXPECT_TRUE(poller.takeNew().empty());
    EXPECT_FALSE(poller.latest(0));
    EXPECT_FALSE(poller.start()); // its targets went with the loop
}

TEST(PollerTest, pollerShallKeepSamplesAndHandThemOver) {
    FakeModbusServer server(7);
    PollerOptions options;
    options.poll.period = MIN_POLL_PERIOD;
    options.ringSamples = 2;
    // Atomic, since the callback may run on another thread than the test.
    std::atomic<int> woken{0};
    ReadingPoller poller({Target(server.port())}, options, [&] { ++woken; });
    ASSERT_TRUE(poller.start());
    std::vector<ReadingPoller::NewSample> taken;
    ASSERT_TRUE(velqor::test::WaitFor([&] {
        poller.waitForSamples(std::chrono::steady_clock::now() + 50ms);
        // takeNew() gives only what came since the last call, so the samples are gathered across
        // the rounds.
        for (const auto& sample : poller.takeNew())
            taken.push_back(sample);
        return taken.size() >= 3;
    }));
    poller.stop();
    EXPECT_GE(woken, 1);
    EXPECT_EQ(taken[0].sample.registers[0], 7);
    // At least three samples were taken, but the ring holds two. History and latest sample can
    // still be read after stop().
    EXPECT_EQ(poller.history(0).size(), 2u);
    EXPECT_EQ(poller.latest(0)->registers[1], 8);
}

TEST(PollerTest, ringShallKeepTheNewestUpToItsCapacity) {
    SampleRing ring(3);
    // `tookUs` serves only as a tag. Pushing 0 to 4 into three places drops 0 and 1; index 0 is
    // then the oldest left, 2, and the last index the newest, 4.
    for (uint32_t i = 0; i < 5; ++i) {
        Sample sample;
        sample.tookUs = i;
        ring.push(sample);
    }
    ASSERT_EQ(ring.size(), 3u);
    EXPECT_EQ(ring[0].tookUs, 2u);
    EXPECT_EQ(ring[2].tookUs, 4u);
    EXPECT_EQ(ring.latest().tookUs, 4u);
}

TEST(PollerTest, profileShallAskOneReadForNeighboursAndDecodeBoth) {
    formats::ReadingProfile profile = formats::DefaultReadingProfile();
    // Temperature in register 0 and humidity in register 1 are neighbours in the same table, so
    // one read of two registers covers both.
    EXPECT_EQ(ProfileReads(profile), (std::vector<PollRead>{{Function::ReadHolding, 0, 2}}));
    Sample sample;
    sample.ending = CheckEnding::Answers;
    sample.registerCount = 2;
    // A negative value travels as its 16-bit two's complement, 65521 for -15, and must be decoded
    // as signed. Both values are in tenths: -1.5 and 45.5.
    sample.registers = {static_cast<uint16_t>(-15), 455};
    Reading reading = DecodeReading(profile, sample);
    EXPECT_DOUBLE_EQ(*reading.temperature, -1.5);
    EXPECT_DOUBLE_EQ(*reading.humidity, 45.5);

    // Apart: two reads, temperature's registers first.
    profile.humidity.table = formats::RegisterTable::Input;
    profile.humidity.address = 300;
    // A 32-bit value fills two registers, so the second read asks for a count of 2.
    profile.humidity.type = formats::RegisterType::Int32;
    EXPECT_EQ(ProfileReads(profile), (std::vector<PollRead>{{Function::ReadHolding, 0, 1},
                                                            {Function::ReadInput, 300, 2}}));
    sample.registerCount = 3;
    // Registers follow the order of the reads: 250 is the temperature, 0 and 600 the humidity with
    // its high word first, (0 << 16) + 600 = 600, or 60.0.
    sample.registers = {250, 0, 600};
    reading = DecodeReading(profile, sample);
    EXPECT_DOUBLE_EQ(*reading.temperature, 25.0);
    EXPECT_DOUBLE_EQ(*reading.humidity, 60.0);

    // The registers still hold good numbers; the ending alone must keep them from being decoded.
    sample.ending = CheckEnding::Exception;
    EXPECT_EQ(DecodeReading(profile, sample), Reading{});
}

} // namespace
} // namespace velqor::modbus
