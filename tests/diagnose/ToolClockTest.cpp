// doctor's outside tools under their time limits: a tool that hangs, with or
// without its output open, is ended at its limit and not asked again; a stop
// ends the one that runs at once and starts no other.

#include "SystemProbe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace velqor::diagnose {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A folder of fake tools put first in PATH; each run of a tool adds a line to
// its count file.
class FakeTools : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/velqor-tools-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        const char* path = std::getenv("PATH");
        m_oldPath = path ? path : "";
        ::setenv("PATH", (m_dir + ":" + m_oldPath).c_str(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", m_oldPath.c_str(), 1);
        fs::remove_all(m_dir);
    }
    void tool(const std::string& name, const std::string& body) {
        const std::string path = m_dir + "/" + name;
        std::ofstream(path) << "#!/bin/sh\necho run >>'" << m_dir << "/" << name << ".count'\n"
                            << body << "\n";
        ::chmod(path.c_str(), 0755);
    }
    size_t runs(const std::string& name) const {
        std::ifstream in(m_dir + "/" + name + ".count");
        size_t lines = 0;
        for (std::string line; std::getline(in, line);)
            ++lines;
        return lines;
    }

    std::string m_dir;
    std::string m_oldPath;
};

TEST_F(FakeTools, AHangingToolIsEndedAndNotAskedAgain) {
    tool("hangs", "echo partial; exec sleep 60");
    tool("closes", "exec >&- 2>&-; exec sleep 60"); // no output left to wait on
    tool("answers", "echo fine");
    ToolClock clock(300ms, 60s);
    for (const char* name : {"hangs", "closes"}) {
        const ProgramRun first = clock.run(name, {"status"});
        EXPECT_TRUE(first.found) << name;
        EXPECT_TRUE(first.timedOut) << name;
        EXPECT_EQ(first.exitCode, -1) << name;
        EXPECT_NE(first.err.find("did not answer within"), std::string::npos) << first.err;
        // Every further question to it is answered at once, without it.
        for (int rule = 0; rule < 5; ++rule) {
            const ProgramRun again = clock.run(name, {"app", "info", std::to_string(rule)});
            EXPECT_TRUE(again.timedOut) << name;
            EXPECT_NE(again.err.find("not run"), std::string::npos) << again.err;
        }
        EXPECT_EQ(runs(name), 1u) << name;
    }
    // Another tool still has its own time.
    const ProgramRun fine = clock.run("answers", {});
    EXPECT_FALSE(fine.timedOut);
    EXPECT_EQ(fine.exitCode, 0);
    EXPECT_EQ(fine.out, "fine\n");
}

TEST_F(FakeTools, NoToolStartsOnceTheOverallTimeIsSpent) {
    tool("first", "exec sleep 60");
    tool("second", "echo never");
    ToolClock clock(10s, 300ms);
    EXPECT_TRUE(clock.run("first", {}).timedOut);
    const ProgramRun second = clock.run("second", {});
    EXPECT_TRUE(second.found);
    EXPECT_TRUE(second.timedOut);
    EXPECT_EQ(runs("second"), 0u);
}

TEST_F(FakeTools, AStopEndsTheRunningToolAtOnceAndStartsNoOther) {
    // Each has a minute: only the stop can end them within the test's time.
    tool("hangs", "echo partial; exec sleep 60");
    tool("closes", "exec >&- 2>&-; exec sleep 60");
    tool("answers", "echo never");
    for (const char* name : {"hangs", "closes"}) {
        ProbeStop stop;
        ToolClock clock(60s, 60s, &stop);
        // Stopped once the tool has shown that it runs.
        std::thread stopper([&] {
            while (runs(name) == 0)
                std::this_thread::sleep_for(1ms);
            stop.stop();
        });
        const ProgramRun run = clock.run(name, {});
        stopper.join();
        EXPECT_TRUE(run.found) << name;
        EXPECT_TRUE(run.stopped) << name;
        EXPECT_FALSE(run.timedOut) << name;
        EXPECT_EQ(run.exitCode, -1) << name;
        const ProgramRun after = clock.run("answers", {});
        EXPECT_TRUE(after.stopped);
        EXPECT_TRUE(after.out.empty());
        EXPECT_EQ(runs("answers"), 0u);
    }
}

TEST_F(FakeTools, AMissingToolIsNotFound) {
    ToolClock clock(1s, 1s);
    const ProgramRun missing = clock.run("velqor-no-such-tool", {});
    EXPECT_FALSE(missing.found);
    EXPECT_FALSE(missing.timedOut);
}

} // namespace
} // namespace velqor::diagnose
