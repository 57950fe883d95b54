// velqorctl's work on many modules through the engine, against the simulator:
// under 30 % loss every outcome said is true (a module said done holds what it
// was given, a server said to answer does), the lines keep the plan's order,
// and a MAC two modules answer for is "not checked" in every line it has.

#include "CliRun.h"
#include "ProgressLine.h"

#include "TextParsers.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace velqor::cli {
namespace {

// Splits at each newline. The newline that ends the text adds no empty last line, so the size is
// the number of lines printed, and an empty text gives an empty vector.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

constexpr uint32_t Ipv4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return uint32_t(a) << 24 | uint32_t(b) << 16 | uint32_t(c) << 8 | d;
}

using CliManyModules = CliTest;

// With 30 % loss a module may end either way, so no number of successes is demanded. Each line is
// held against the simulator's own state, and the totals and the exit code against the count made
// here.
TEST_F(CliManyModules, ApplyUnderLossSaysOkOnlyForModulesThatHoldThePlanInItsOrder) {
    constexpr size_t kModules = 20;
    sim::SimOptions options;
    options.modules = kModules;
    options.factoryAddress = Ipv4(192, 168, 1, 7);
    options.dropRatio = 0.3;
    options.seed = 7;
    startSim(options);
    std::string plan = "{\"modules\": [";
    for (size_t i = 0; i < kModules; ++i)
        plan += std::string(i ? ", " : "") + "{\"mac\": \"" + MacDashedText(module(i).mac) +
                "\", \"net\": {\"staticIp\": \"10.0.0." + std::to_string(10 + i) +
                "\", \"gateway\": \"10.0.0.1\"}, \"device\": {\"modbusAddress\": " +
                std::to_string(1 + i) + "}}";
    plan += "]}";
    const ToolRun applied = run({"apply", write("plan.json", plan)});
    const std::vector<std::string> lines = Lines(applied.out);
    // One line for each module, then the summary. Fatal, because the loop below indexes the lines
    // by module.
    ASSERT_EQ(lines.size(), kModules + 1) << applied.out << applied.err;
    size_t ok = 0;
    for (size_t i = 0; i < kModules; ++i) {
        SCOPED_TRACE(lines[i]);
        const sim::SimModule now = module(i);
        // In the plan's order, though the modules ran side by side.
        EXPECT_EQ(lines[i].rfind(MacDashedText(now.mac), 0), 0u);
        // Only a claim of success is checked against the module. A FAILED line settles nothing
        // about its state: the write may have arrived and the reply been lost.
        if (lines[i].find(" ok: ") != std::string::npos) {
            ++ok;
            EXPECT_EQ(now.record.staticIp(), Ipv4(10, 0, 0, static_cast<uint8_t>(10 + i)));
            EXPECT_EQ(now.params.modbusAddress, 1 + i);
        } else {
            EXPECT_NE(lines[i].find(" FAILED: "), std::string::npos);
        }
    }
    EXPECT_EQ(applied.exitCode, ok == kModules ? 0 : 1) << applied.err;
    EXPECT_EQ(lines.back(), std::to_string(kModules) + " modules: " + std::to_string(ok) + " ok, " +
                                std::to_string(kModules - ok) + " failed");
    // Not a terminal: no progress line on stderr.
    EXPECT_EQ(applied.err.find('\r'), std::string::npos);
}

TEST_F(CliManyModules, ModbusCheckAllUnderLossSaysAnswersOnlyForServersThatDo) {
    constexpr size_t kModules = 20;
    sim::SimOptions options;
    options.modules = kModules;
    options.modbus = true;
    options.dropRatio = 0.3;
    options.seed = 3;
    // Odd indexes refuse and even ones keep the default, which is to answer; the loop below gets
    // this back as index % 2 == 0.
    for (size_t i = 1; i < kModules; i += 2)
        options.modbusBehaviours[i] = sim::ModbusBehaviour::Refuse;
    startSim(options);
    const ToolRun checked = run({"modbus-check", "--all", "--timeout", "0.5"});
    const std::vector<std::string> lines = Lines(checked.out);
    // At most, not exactly: a module whose search replies were all lost has no line.
    ASSERT_LE(lines.size(), kModules) << checked.out;
    size_t answering = 0;
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        // kModules stands for "no match", so a line that starts with no simulated MAC fails the
        // bound below.
        size_t index = kModules;
        for (size_t i = 0; i < kModules; ++i)
            if (line.rfind(MacDashedText(module(i).mac), 0) == 0)
                index = i;
        ASSERT_LT(index, kModules);
        const bool serves = index % 2 == 0;
        if (line.find("  answers in ") != std::string::npos) {
            EXPECT_TRUE(serves);
            ++answering;
        }
        if (line.find("  refused in ") != std::string::npos) {
            EXPECT_FALSE(serves);
        }
    }
    // Ten of the twenty servers refuse, so at most ten lines can say "answers" and the expected
    // code is 1; 0 would take twenty lines that all answer.
    EXPECT_EQ(checked.exitCode, answering == lines.size() && lines.size() == kModules ? 0 : 1);
    EXPECT_EQ(checked.err.find('\r'), std::string::npos);
}

TEST_F(CliManyModules, AMacTwoModulesAnswerForIsNotCheckedInEitherLine) {
    sim::SimOptions options;
    options.modules = 4;
    options.modbus = true;
    options.lastSharesFirstMac = true;
    startSim(options);
    const ToolRun checked = run({"modbus-check", "--all", "--timeout", "0.5"});
    EXPECT_EQ(checked.exitCode, 1) << checked.err;
    const std::vector<std::string> lines = Lines(checked.out);
    ASSERT_EQ(lines.size(), 4u) << checked.out;
    size_t shared = 0;
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        // The last module carries the MAC of index 0, so this prefix matches the lines of both.
        // The other two must still be checked and answer.
        if (line.rfind(MacDashedText(module(0).mac), 0) == 0) {
            ++shared;
            EXPECT_NE(line.find("not checked: the answers to the search for"), std::string::npos);
        } else {
            EXPECT_NE(line.find("  answers in "), std::string::npos);
        }
    }
    EXPECT_EQ(shared, 2u);
}

TEST(ProgressLineTest, OneLineUpdatedInPlaceOnATerminalAndNothingElsewhere) {
    ops::RunProgress progress;
    progress.total = 120;
    progress.ended = 100;
    progress.failed = 12;
    std::ostringstream terminal;
    {
        ProgressLine line("checking", terminal, true);
        line.show(progress);
        progress.ended = 101;
        progress.failed = 2;
        line.show(progress);
    }
    // The first text has 27 characters and the second 26, so one space is added to wipe the old
    // last letter. Leaving the block then blanks those 26 characters and returns to the start of
    // the line.
    EXPECT_EQ(terminal.str(), "\rchecking 100/120, 12 failed\rchecking 101/120, 2 failed \r" +
                                  std::string(26, ' ') + "\r");
    std::ostringstream file;
    {
        ProgressLine line("checking", file, false);
        line.show(progress);
    }
    EXPECT_EQ(file.str(), "");
}

} // namespace
} // namespace velqor::cli
