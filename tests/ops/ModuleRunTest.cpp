// The engine that runs one operation per module: the bound held, every module
// ended once, the counts after each end, stop, a run of the failed ones; then
// the Modbus-TCP checks of many on it, against simulated modules behind the
// fake transport and the runner's injectable checker: one check per MAC, a MAC
// heard from two addresses "not checked" in every row it has.

#include "ModuleRun.h"
#include "ModbusChecks.h"
#include "ModuleTargets.h"
#include "SearchRounds.h"

#include "OpsFixture.h"

#include "SimEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <thread>

namespace velqor::ops {
namespace {

using namespace std::chrono_literals;

// A module's operation the test ends by hand; ended at once when `now` says so.
struct FakeOps {
    // The callbacks of operations launched and not yet ended, by module index. The tests call them
    // through end(), so a test decides which module ends next and with what result.
    std::map<size_t, ModuleRun::Ended> flying;
    std::set<size_t> alive; // operations not destroyed yet
    // The peak of flying. An operation that ends at once never enters flying and so does not count
    // here.
    size_t maxFlying = 0;
    std::map<size_t, int> launches;
    std::set<size_t> endAtOnce; // end (done) before launch returns

    // Gives the run its launch function. It captures this, so a FakeOps has to outlive the run
    // that uses it.
    ModuleRun::Launch launch() {
        return [this](size_t index, ModuleRun::Ended ended) -> std::shared_ptr<void> {
            ++launches[index];
            alive.insert(index);
            // The owner holds a null pointer, yet its deleter still runs when the last copy goes.
            // That is how alive learns that the run has let go of the operation, apart from the
            // operation having ended.
            auto owner =
                std::shared_ptr<void>(nullptr, [this, index](void*) { alive.erase(index); });
            if (endAtOnce.contains(index)) {
                // The end arrives while the run is still inside its call of launch and has no
                // owner yet. The run has to cope with this order too, and drop the owner it gets
                // afterwards.
                ended(false);
                return owner;
            }
            flying[index] = std::move(ended);
            maxFlying = std::max(maxFlying, flying.size());
            return owner;
        };
    }
    void end(size_t index, bool failed) {
        // The callback is moved out and its entry erased before the call. Calling it may launch
        // the next module, which adds to flying and would push maxFlying one too high if the old
        // entry still stood; it may also destroy the run.
        const ModuleRun::Ended ended = std::move(flying.at(index));
        flying.erase(index);
        ended(failed);
    }
};

TEST(ModuleRunTest, HoldsTheBoundEndsEachModuleOnceAndCountsAsItGoes) {
    // failing and atOnce hold module indices. An index in atOnce ends as done, so it must not
    // stand in failing as well: the counts checked below would then not add up.
    struct Case {
        const char* what;
        size_t modules;
        size_t parallel;
        std::set<size_t> failing;
        std::set<size_t> atOnce;
        std::optional<size_t> stopAfter; // ends, then stop()
    };
    // The row "some end while started" has modules 0 and 3 end inside launch, so a place comes
    // free without end() being called. The row "none" has to finish with no end at all.
    const Case cases[] = {
        {"more than the bound", 10, 3, {1, 7}, {}, std::nullopt},
        {"one at a time", 4, 1, {}, {}, std::nullopt},
        {"fewer than the bound", 2, 8, {0}, {}, std::nullopt},
        {"some end while started", 6, 2, {4}, {0, 3}, std::nullopt},
        {"stopped", 10, 3, {0}, {}, 2},
        {"none", 0, 4, {}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the run, so that it is still there when the run's destructor releases
        // owners whose deleters write to alive.
        FakeOps ops;
        ops.endAtOnce = c.atOnce;
        std::vector<size_t> endedOrder;
        std::vector<RunProgress> counts;
        int finished = 0;
        RunProgress last;
        ModuleRun run(c.modules, ops.launch(),
                      ModuleRun::Handlers{nullptr,
                                          [&](size_t index, const RunProgress& progress) {
                                              endedOrder.push_back(index);
                                              counts.push_back(progress);
                                          },
                                          [&](const RunProgress& progress) {
                                              ++finished;
                                              last = progress;
                                          }},
                      RunOptions{c.parallel});
        ASSERT_TRUE(run.start());
        // With no modules the run is already over when start() returns, so the refusal of a second
        // start is tested only where something is in flight.
        if (c.modules > 0) {
            EXPECT_FALSE(run.start()); // while it runs
        }
        size_t ends = 0;
        // Each turn ends the lowest index in flight; the run may launch another from within that
        // call. The loop is over when nothing is in flight and nothing was launched in its place.
        while (!ops.flying.empty()) {
            if (c.stopAfter && ends == *c.stopAfter)
                run.stop();
            // For the row "stopped": 0 and 1 end first, and the two places are filled again.
            // stop() then comes with three in flight, and these are still ended one by one.
            const size_t index = ops.flying.begin()->first;
            ops.end(index, c.failing.contains(index));
            ++ends;
        }
        // Finished is told once, also for the row that ran nothing and the one that was stopped.
        EXPECT_EQ(finished, 1);
        EXPECT_FALSE(run.running());
        EXPECT_LE(ops.maxFlying, c.parallel);
        EXPECT_TRUE(ops.alive.empty()); // each operation gone once it ended
        // Counts grow by one per end; failures counted as they come.
        size_t failed = 0;
        for (size_t i = 0; i < counts.size(); ++i) {
            // The expected count is built from the order in which the ends were reported, not from
            // index order, so each snapshot is compared with the failures up to that very end.
            failed += c.failing.contains(endedOrder[i]) ? 1 : 0;
            EXPECT_EQ(counts[i].ended, i + 1);
            EXPECT_EQ(counts[i].failed, failed);
            EXPECT_EQ(counts[i].total, c.modules);
        }
        // A module reported twice would make the set smaller than the list.
        const std::set<size_t> once(endedOrder.begin(), endedOrder.end());
        EXPECT_EQ(once.size(), endedOrder.size());
        if (c.stopAfter) {
            EXPECT_TRUE(last.stopped);
            // Two ends before stop() and the three then in flight give 2 + 3 = 5 of 10 modules.
            // The last module was never launched and stays NotRun.
            EXPECT_EQ(endedOrder.size(), *c.stopAfter + c.parallel);
            EXPECT_EQ(run.state(c.modules - 1), ModuleRun::State::NotRun);
        } else {
            EXPECT_EQ(endedOrder.size(), c.modules);
            // This holds because failing names only modules that exist and, without a stop, each
            // of them runs. In the first row that is 10 - 2 = 8.
            EXPECT_EQ(last.done(), c.modules - c.failing.size());
        }
        for (const auto& [index, launched] : ops.launches)
            EXPECT_EQ(launched, 1) << index;

        // A retry runs the failed ones alone, once each.
        ops.launches.clear();
        // Taken before the retry, since the finished handler writes to last again when the retry
        // ends.
        const bool anyFailed = last.failed > 0;
        EXPECT_EQ(run.retryFailed(), anyFailed);
        // This time each one ends as done, so that afterwards no failed module is left.
        while (!ops.flying.empty())
            ops.end(ops.flying.begin()->first, false);
        std::set<size_t> retried;
        for (const auto& [index, launched] : ops.launches)
            retried.insert(index);
        // Only modules that ended as failed are expected again. In a stopped run, one that never
        // started is not a failure and must not be launched by the retry.
        std::set<size_t> failedBefore;
        for (size_t index : c.failing)
            if (index < c.modules && once.contains(index))
                failedBefore.insert(index);
        EXPECT_EQ(retried, failedBefore);
        // The retry left nothing failed, so a further one has nothing to run and says so.
        EXPECT_FALSE(run.retryFailed());
    }
}

TEST(ModuleRunTest, AHandlerMayDestroyTheRunAndTheFlightsInFlightGoWithIt) {
    // Declared before run, so the deleters of the owners that run.reset() releases still find
    // alive.
    FakeOps ops;
    std::unique_ptr<ModuleRun> run;
    run = std::make_unique<ModuleRun>(
        5, ops.launch(),
        ModuleRun::Handlers{nullptr, [&](size_t, const RunProgress&) { run.reset(); }, nullptr},
        RunOptions{3});
    ASSERT_TRUE(run->start());
    EXPECT_EQ(ops.alive.size(), 3u);
    // The handler resets run while the run is still calling it, so the run must not touch its own
    // members once the handler returns.
    ops.end(0, false);
    EXPECT_EQ(run, nullptr);
    // Modules 1 and 2 were still in flight; their owners went with the run. Their callbacks remain
    // in flying and are never called, since the run they belong to is gone.
    EXPECT_TRUE(ops.alive.empty());
}

TEST(ModuleTargetsTest, OneTargetPerMacByAddressAndAMacOnTwoAddressesIsShared) {
    const auto found = [](const Mac& mac, uint32_t address) {
        FoundModule module;
        module.entry.mac = mac;
        module.entry.address = address;
        return module;
    };
    // C answers from two addresses; A was heard twice (two adapters) at one.
    const std::vector<FoundModule> heard = {found(kC, 30), found(kA, 20), found(kB, 10),
                                            found(kC, 5)};
    // B at 10 comes before A at 20. C comes last, which fits its address 30, heard first, and not
    // its 5.
    const std::vector<ModuleTarget> targets = TargetsOfSearch(heard);
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_EQ(targets[0].entry.mac, kB);
    EXPECT_EQ(targets[1].entry.mac, kA);
    EXPECT_EQ(targets[2].entry.mac, kC);
    EXPECT_TRUE(targets[2].sharedMac);
    EXPECT_FALSE(targets[2].heardOnce);
    EXPECT_TRUE(targets[0].heardOnce && targets[1].heardOnce);
    EXPECT_FALSE(targets[0].sharedMac || targets[1].sharedMac);
    // A row is matched by its MAC, so both rows of C lead to target 2 and show the same result.
    const Mac rows[] = {kC, kA, kB, kC};
    EXPECT_EQ(TargetOfEachRow(rows, targets), (std::vector<size_t>{2, 1, 0, 2}));

    // A list's rows: the MAC's other address counts though its row is not chosen.
    std::vector<DeviceEntry> listed;
    for (const FoundModule& module : heard)
        listed.push_back(module.entry);
    // These are the rows of C at 30 and of A at 20. The row of C at 5 is left out here, but is in
    // the full list passed beside them, which is the only place where the sharing can be seen.
    const std::vector<DeviceEntry> chosen = {listed[0], listed[1]};
    const std::vector<ModuleTarget> ofRows = TargetsOfRows(chosen, listed);
    ASSERT_EQ(ofRows.size(), 2u);
    EXPECT_EQ(ofRows[0].entry.mac, kA);
    EXPECT_TRUE(ofRows[1].sharedMac);
    EXPECT_FALSE(ofRows[0].heardOnce); // a list is not a search just run

    // MACs given: in their order, once; one the search did not hear is unheard.
    const Mac macs[] = {kB, kA, kB, Mac{0x02, 0, 0, 0, 0, 0x0D}};
    // The second B adds nothing, so four MACs give the targets B, A and the unheard one. The order
    // is that of the MACs given and not that of the addresses.
    const std::vector<ModuleTarget> given = TargetsOfMacs(macs, heard);
    ASSERT_EQ(given.size(), 3u);
    EXPECT_EQ(given[0].entry.mac, kB);
    EXPECT_TRUE(given[0].heard);
    EXPECT_FALSE(given[2].heard);
}

// Simulated modules behind the fake transport, checked over a checker that
// answers for every server it is asked about.
class ModbusChecksOnFakes : public OpsTest {
protected:
    // The checker opens no connection: the unit asked for alone decides the answer. It captures
    // this and uses asked and silentUnit, both of which are declared before runner.
    ModbusChecksOnFakes()
        : runner({}, 4, [this](const modbus::CheckRequest& request, net::SocketHandle) {
              ++asked;
              modbus::CheckResult result;
              result.ending = request.unit == silentUnit ? modbus::CheckEnding::NoAnswer
                                                         : modbus::CheckEnding::Answers;
              return result;
          }) {}

    // Answers what was sent, and delivers the checks, until finished.
    void RunToEnd(const bool& finished) {
        // The limit on turns makes a run that never finishes fail the test and not hang it.
        // finished is a reference, because the handlers set it during the loop.
        for (int turn = 0; turn < 500 && !finished; ++turn) {
            // Requests sent during the turn before are answered here, before the clock moves
            // again, so that they do not run into the reply time-out of 100 ms.
            for (const auto& frame : sentSince())
                for (auto& reply : engine->handle(frame).replies)
                    wire->receive(std::move(reply));
            exchange->deliver();
            clock->advance(50ms); // past the settle time
            exchange->deliver();
            (void)runner.waitForResults(std::chrono::steady_clock::now() + 2ms);
            // The exchange goes by the fake clock but the runner by real time, hence the short
            // wait before its results are handed out. The results delivered here may start the
            // next module's read, which the next turn answers.
            runner.deliver();
        }
        // A fatal assertion leaves only this function, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test itself.
        ASSERT_TRUE(finished);
    }

    std::optional<sim::SimEngine> engine;
    // Atomic, so the count holds even when the runner calls the checker on another thread.
    std::atomic<int> asked{0};
    // The unit that gives no answer. The tests rely on no simulated module having unit 0, so 0
    // lets them all answer. It is a plain variable, changed only while no check is under way.
    uint8_t silentUnit = 0;
    // Declared last and so destroyed first, while the members its checker uses are still there.
    modbus::CheckRunner runner;
};

TEST_F(ModbusChecksOnFakes, ChecksEachMacOnceAndASharedMacIsNotCheckedInAnyRow) {
    sim::SimOptions options;
    options.modules = 4;
    options.modbus = true;
    engine.emplace(options);
    // The fourth module was given the third one's MAC and answers elsewhere.
    engine->modules()[3].mac = engine->modules()[2].mac;
    // Module 1 is the silent one. Its read over the exchange still succeeds; only the Modbus check
    // that follows gets no answer.
    silentUnit = engine->modules()[1].params.modbusAddress;
    std::vector<FoundModule> found;
    for (const sim::SimModule& module : engine->modules()) {
        FoundModule heard;
        heard.entry.mac = module.mac;
        heard.entry.address = module.address;
        found.push_back(heard);
    }
    const std::vector<ModuleTarget> targets = TargetsOfSearch(found);
    ASSERT_EQ(targets.size(), 3u);
    // Ends are counted by target and not by row: four modules heard make three targets, the last
    // for the shared MAC.
    std::vector<int> ends(targets.size());
    std::vector<RunProgress> counts;
    bool finished = false;
    ModbusChecks checks(*exchange, runner, targets,
                        ModbusChecks::Handlers{nullptr,
                                               [&](size_t index, const ModbusCheckResult&,
                                                   const RunProgress& progress) {
                                                   ++ends[index];
                                                   counts.push_back(progress);
                                               },
                                               [&](const RunProgress&) { finished = true; }},
                        ModbusChecksOptions{{}, {}, RunOptions{2}});
    ASSERT_TRUE(checks.start());
    ASSERT_NO_FATAL_FAILURE(RunToEnd(finished));
    // The shared MAC ends as well, as a failure, so the run's count still reaches its total.
    EXPECT_EQ(ends, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(asked.load(), 2); // the shared MAC is not asked about
    ASSERT_EQ(counts.size(), 3u);
    EXPECT_EQ(counts.back().ended, 3u);
    EXPECT_EQ(counts.back().failed, 2u); // the silent server and the shared MAC

    std::vector<Mac> rows;
    for (const FoundModule& module : found)
        rows.push_back(module.entry.mac);
    const std::vector<size_t> of = TargetOfEachRow(rows, targets);
    // Rows 0 and 1 are MACs of their own; rows 2 and 3 have the shared one and lead to the same
    // result. Row 1 was checked but did not answer, which is not the same as not checked.
    for (size_t row = 0; row < rows.size(); ++row) {
        SCOPED_TRACE(row);
        const ModbusCheckResult& result = *checks.results()[of[row]];
        const bool shared = row >= 2;
        EXPECT_EQ(result.checked(), !shared);
        if (shared)
            EXPECT_EQ(result.read.failure, Failure::SharedMac);
        else
            EXPECT_EQ(Answered(result), row != 1);
    }

    // A retry checks again those that did not answer: the silent one answers now.
    silentUnit = 0;
    // Counted afresh, so that the 1 expected below is the retry's alone: the module that answered
    // is not asked again, and the shared MAC still is not asked about.
    asked = 0;
    finished = false;
    ASSERT_TRUE(checks.retryFailed());
    ASSERT_NO_FATAL_FAILURE(RunToEnd(finished));
    EXPECT_EQ(asked.load(), 1);
    EXPECT_TRUE(Answered(*checks.results()[of[1]]));
    EXPECT_EQ(checks.progress().failed, 1u); // the shared MAC still
}

TEST_F(ModbusChecksOnFakes, AReadOfAMacTheSearchHeardOnceEndsAtItsAnswer) {
    sim::SimOptions options;
    options.modules = 1;
    options.modbus = true;
    engine.emplace(options);
    // With heardOnce the read ends at its first answer. Without it the read must wait out the
    // settle time, since a second module with this MAC could still answer.
    for (const bool heardOnce : {true, false}) {
        SCOPED_TRACE(heardOnce);
        ModuleTarget target;
        target.entry.mac = engine->modules()[0].mac;
        target.entry.address = engine->modules()[0].address;
        target.heardOnce = heardOnce;
        bool finished = false;
        ModbusChecks checks(
            *exchange, runner, {target},
            ModbusChecks::Handlers{nullptr, nullptr, [&](const RunProgress&) { finished = true; }});
        ASSERT_TRUE(checks.start());
        for (const auto& frame : sentSince())
            for (auto& reply : engine->handle(frame).replies)
                wire->receive(std::move(reply));
        // The answers are in; no time has passed.
        exchange->deliver();
        (void)runner.waitForResults(std::chrono::steady_clock::now() + 1s);
        runner.deliver();
        // The fake clock stands still up to here, so a read that waits for its settle time has not
        // ended and no check of its server has given a result.
        EXPECT_EQ(finished, heardOnce);
        if (!heardOnce) {
            // Now the clock moves by 50 ms a turn, past the settle time of 20 ms, and the check
            // follows.
            ASSERT_NO_FATAL_FAILURE(RunToEnd(finished));
        }
        EXPECT_TRUE(Answered(*checks.results()[0]));
    }
}

TEST_F(ModbusChecksOnFakes, StopStartsNoFurtherCheckAndLetsThoseUnderWayEnd) {
    sim::SimOptions options;
    options.modules = 6;
    options.modbus = true;
    engine.emplace(options);
    std::vector<FoundModule> found;
    for (const sim::SimModule& module : engine->modules()) {
        FoundModule heard;
        heard.entry.mac = module.mac;
        heard.entry.address = module.address;
        found.push_back(heard);
    }
    bool finished = false;
    RunProgress last;
    ModbusChecks checks(*exchange, runner, TargetsOfSearch(found),
                        ModbusChecks::Handlers{nullptr, nullptr,
                                               [&](const RunProgress& progress) {
                                                   finished = true;
                                                   last = progress;
                                               }},
                        ModbusChecksOptions{{}, {}, RunOptions{2}});
    ASSERT_TRUE(checks.start());
    // start() has launched two of the six, as many as the bound allows. stop() cancels neither; it
    // only keeps the other four from starting.
    checks.stop();
    EXPECT_FALSE(finished); // two under way
    ASSERT_NO_FATAL_FAILURE(RunToEnd(finished));
    EXPECT_TRUE(last.stopped);
    EXPECT_EQ(last.ended, 2u);
    EXPECT_EQ(last.failed, 0u);
    EXPECT_EQ(asked.load(), 2);
    // Results have a place for each target, empty where no check ended; here two are filled and
    // four are not.
    size_t results = 0;
    for (const auto& result : checks.results())
        results += result ? 1 : 0;
    EXPECT_EQ(results, 2u);
}

} // namespace
} // namespace velqor::ops
