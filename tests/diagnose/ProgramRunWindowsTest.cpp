// doctor's runner on Windows, against velqor_probe_child: arguments arrive
// whole, both outputs and the exit code come back, and a tool that hangs (or
// leaves a helper holding its output) is ended at its limit with its helpers.

#include "SystemProbe.h"

#include "Utf16.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <windows.h>

namespace velqor::diagnose {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// Runs a real child process through FindProgram, RunProgram and ToolClock and checks what each
// reports. The fixture changes PATH for the whole test process, so that the child is found by its
// bare name, and puts it back afterwards. The child's first argument picks its behaviour: those
// that answer are checked for output and exit code, those that sleep for a minute are checked for
// how soon the call returns. The time bounds lie well under that minute, so a runner that merely
// waited would fail.
constexpr char kChild[] = "velqor_probe_child";

// The child is built beside this test: its folder goes first in PATH.
class ProgramRunWindows : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t self[MAX_PATH];
        const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring folder(self, n);
        // Cuts at the last backslash, which drops the program's name and the backslash with it.
        folder.resize(folder.find_last_of(L'\\'));
        const wchar_t* old = _wgetenv(L"PATH");
        // Copied before PATH is changed, since the pointer from _wgetenv refers to the environment
        // itself.
        m_oldPath = old ? old : L"";
        ASSERT_EQ(_wputenv_s(L"PATH", (folder + L";" + m_oldPath).c_str()), 0);
        m_folder = folder;
    }
    // An empty value removes the variable, so a PATH that was not set is unset again.
    void TearDown() override { _wputenv_s(L"PATH", m_oldPath.c_str()); }
    std::wstring m_folder;
    std::wstring m_oldPath;
};

TEST_F(ProgramRunWindows, theToolShallBeFoundInPathAsAProgramOnly) {
    const std::string found = FindProgram(kChild);
    ASSERT_FALSE(found.empty());
    EXPECT_NE(found.find("velqor_probe_child.exe"), std::string::npos) << found;
    EXPECT_EQ(FindProgram("velqor-no-such-tool"), "");
    EXPECT_EQ(FindProgram("..\\velqor_probe_child"), ""); // a name, never a path
    const ProgramRun none = RunProgram("velqor-no-such-tool", {});
    EXPECT_FALSE(none.found);
}

TEST_F(ProgramRunWindows, everyArgumentShallArriveWholeThroughTheQuoting) {
    // The first entry tells the child what to do; the rest are awkward in different ways: an empty
    // one, a backslash that would end up before the closing quote, a backslash before a quote, and
    // %PATH%, which must arrive unexpanded.
    const std::vector<std::string> args{
        "args",         "",       "plain",    "two words",     "say \"hi\"",
        "C:\\my dir\\", "a\\\"b", "a\\\\b c", "&|<>^% %PATH%", "\xE6\xB8\xA9\xE5\xBA\xA6"}; // 温度
    const ProgramRun run = RunProgram(kChild, args, 20s);
    ASSERT_TRUE(run.found);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The child prints what follows its first argument, hence the start at 1. The empty argument
    // must show up as an empty line.
    std::string expected;
    for (size_t i = 1; i < args.size(); ++i)
        expected += args[i] + "\n";
    EXPECT_EQ(run.out, expected);
}

TEST_F(ProgramRunWindows, standardErrorAndTheExitCodeShallComeBack) {
    const ProgramRun run = RunProgram(kChild, {"fails", "no rules here"}, 20s);
    ASSERT_TRUE(run.found);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.err, "no rules here");
    EXPECT_EQ(run.out, "");
}

TEST_F(ProgramRunWindows, aToolThatHangsShallBeEndedAtItsLimitWithItsHelpers) {
    // With "closes" the end of the output does not mean the end of the tool. With "spawns" the
    // tool itself exits with 0 at once, but its copy still holds the inherited outputs, so the run
    // must time out with -1 all the same.
    for (const char* how : {"hangs", "closes", "spawns"}) {
        const auto start = steady_clock::now();
        const ProgramRun run = RunProgram(kChild, {how}, 1500ms);
        const auto took = steady_clock::now() - start;
        EXPECT_TRUE(run.found) << how;
        EXPECT_TRUE(run.timedOut) << how;
        EXPECT_EQ(run.exitCode, -1) << how;
        EXPECT_LT(took, 20s) << how; // ended, not waited for
        if (std::string(how) == "hangs") {
            EXPECT_EQ(run.out, "partial\n");
        }
    }
}

TEST_F(ProgramRunWindows, aToolOutOfTimeShallNotBeAskedAgain) {
    ToolClock clock(1500ms, 60s);
    const ProgramRun first = clock.run(kChild, {"hangs"});
    EXPECT_TRUE(first.timedOut);
    EXPECT_NE(first.err.find("did not answer within"), std::string::npos) << first.err;
    const auto start = steady_clock::now();
    // These arguments would be answered at once; the refusal goes by the tool, not by what it is
    // asked.
    const ProgramRun again = clock.run(kChild, {"args", "x"});
    EXPECT_TRUE(again.timedOut);
    EXPECT_NE(again.err.find("not run"), std::string::npos) << again.err;
    EXPECT_LT(steady_clock::now() - start, 1s);
}

TEST_F(ProgramRunWindows, aStopShallEndTheRunningToolAtOnceAndStartNoOther) {
    for (const char* how : {"hangs", "spawns"}) {
        ProbeStop stop;
        std::thread stopper([&] {
            Sleep(300);
            stop.stop();
        });
        const auto start = steady_clock::now();
        const ProgramRun run = RunProgram(kChild, {how}, 60s, &stop);
        const auto took = steady_clock::now() - start;
        // The thread uses this round's stop by reference, so it must end before the round does.
        stopper.join();
        EXPECT_TRUE(run.found) << how;
        EXPECT_TRUE(run.stopped) << how;
        EXPECT_FALSE(run.timedOut) << how;
        EXPECT_EQ(run.exitCode, -1) << how;
        EXPECT_LT(took, 30s) << how; // the stop, not the minute-long limit

        // The stop stays in force: the same object also turns away a later run.
        const ProgramRun after = RunProgram(kChild, {"args", "x"}, 20s, &stop);
        EXPECT_TRUE(after.found);
        EXPECT_TRUE(after.stopped);
        EXPECT_EQ(after.out, ""); // never started
    }
    // A stop that never comes changes nothing.
    ProbeStop idle;
    const ProgramRun run = RunProgram(kChild, {"args", "fine"}, 20s, &idle);
    EXPECT_FALSE(run.stopped);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "fine\n");
}

} // namespace
} // namespace velqor::diagnose
