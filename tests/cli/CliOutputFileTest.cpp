// What a run leaves in the file it was given: an earlier file stays as it was
// when the run found no module or was interrupted, no temporary file is left,
// and a file that cannot be opened is a bad argument, named by its option,
// before anything is sent.

#include "CliRun.h"

#include "ModbusServer.h"
#include "Wait.h"

#include "TextParsers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace velqor::cli {
namespace {

namespace fs = std::filesystem;

class CliOutputFileTest : public CliTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(InPrivateNetworkNamespace()) << "refusing to change this network namespace";
        fs::create_directory(m_dir.file("files"));
    }
    std::string file(const std::string& name) const { return m_dir.file("files/" + name); }
    // Every name in the files folder, hidden ones (temporary files) included.
    std::set<std::string> files() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir.file("files")))
            names.insert(entry.path().filename().string());
        return names;
    }
    uint64_t modbusConnections() const { return m_sim->modbus()->stats().connections; }
};

const std::string kEarlier = "the earlier run's output\n";

TEST_F(CliOutputFileTest, NoModuleFoundFailsAndLeavesTheEarlierFile) {
    // Nothing answers the search: no simulator runs.
    const std::string earlier = write("files/earlier", kEarlier);
    const std::vector<std::vector<std::string>> cases = {
        {"modbus-check", "--all", "--output", earlier},
        {"modbus-check", "--all", "--json", "--output", earlier},
        {"report", "--all", "--csv", "--output", earlier},
        {"report", "--all", "--pdf", earlier},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + " " + args[2]);
        const ToolRun r = run(args);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("velqorctl: error: no module answered the search, so "),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("'velqorctl doctor' checks why"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ReadFile(earlier), kEarlier);
        EXPECT_EQ(files(), std::set<std::string>{"earlier"});
    }
}

TEST_F(CliOutputFileTest, AnInterruptedRunLeavesTheEarlierFileAndNoTemporaryFile) {
    sim::SimOptions options;
    options.modules = 1;
    options.modbus = true;
    // The module answers the search and its reads, then holds the check: the
    // run is under way until its time-out, far beyond the test.
    options.modbusBehaviour = sim::ModbusBehaviour::Silent;
    startSim(options);
    const std::string earlier = write("files/earlier", kEarlier);
    const std::string mac = MacDashedText(module(0).mac);
    struct Case {
        std::vector<std::string> args;
        int signal;
    };
    const std::vector<Case> cases = {
        {{"report", "--all", "--pdf", earlier, "--timeout", "600"}, SIGINT},
        {{"report", "--all", "--pdf", earlier, "--timeout", "600"}, SIGTERM},
        {{"report", "--all", "--pdf", earlier, "--timeout", "600"}, SIGHUP},
        {{"report", mac, "--csv", "--output", earlier, "--timeout", "600"}, SIGTERM},
        {{"modbus-check", "--all", "--output", earlier, "--timeout", "600"}, SIGINT},
        {{"modbus-check", mac, "--json", "--output", earlier, "--timeout", "600"}, SIGHUP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[2] + " signal " + std::to_string(c.signal));
        const uint64_t before = modbusConnections();
        Spawned tool(withTimeout(c.args), m_dir);
        // The check has connected: the search and the reads are done, the
        // temporary file (if any) has long been made.
        ASSERT_TRUE(test::WaitFor([&] { return modbusConnections() > before; }));
        tool.signal(c.signal);
        const ToolRun r = tool.wait();
        EXPECT_EQ(r.exitCode, 130) << r.err;
        EXPECT_NE(r.err.find("velqorctl: error: interrupted; nothing written; '" + earlier +
                             "' is left as it was\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ReadFile(earlier), kEarlier);
        EXPECT_EQ(files(), std::set<std::string>{"earlier"});
    }
}

TEST_F(CliOutputFileTest, AnInterruptedReadLeavesTheEarlierBackup) {
    sim::SimOptions options;
    options.modules = 1;
    options.dropRatio = 1.0; // heard, never answered
    startSim(options);
    const std::string earlier = write("files/earlier", kEarlier);
    for (const char* part : {"net", "device"}) {
        SCOPED_TRACE(part);
        const uint64_t before = m_sim->stats().requests;
        Spawned tool(withTimeout({part, "get", kFirstText, "--json", "--output", earlier,
                                  "--reply-timeout", "600"}),
                     m_dir);
        ASSERT_TRUE(test::WaitFor([&] { return m_sim->stats().requests > before; }));
        tool.signal(SIGINT);
        const ToolRun r = tool.wait();
        EXPECT_EQ(r.exitCode, 130) << r.err;
        EXPECT_EQ(r.err, "velqorctl: error: interrupted\n");
        EXPECT_EQ(ReadFile(earlier), kEarlier);
        EXPECT_EQ(files(), std::set<std::string>{"earlier"});
    }
}

TEST_F(CliOutputFileTest, AFileThatCannotBeOpenedIsABadArgumentOfItsOption) {
    sim::SimOptions options;
    options.modules = 1;
    options.modbus = true;
    startSim(options);
    const std::string mac = MacDashedText(module(0).mac);
    const std::string fifo = file("fifo"), folder = file("folder"), dangling = file("dangling");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(folder);
    // A link to a name in a folder that does not exist.
    fs::create_symlink(file("missing/report.pdf"), dangling);
    struct Case {
        std::vector<std::string> args;
        std::string said;
    };
    const std::vector<Case> cases = {
        // Nobody reads the FIFO: said at once rather than waited for with no word.
        {{"report", mac, "--pdf", fifo}, "--pdf: '" + fifo + "' is a FIFO that no program reads"},
        {{"modbus-check", mac, "--output", fifo},
         "--output: '" + fifo + "' is a FIFO that no program reads"},
        {{"report", mac, "--pdf", folder}, "--pdf: '" + folder + "' is a directory"},
        {{"report", mac, "--json", "--output", folder},
         "--output: '" + folder + "' is a directory"},
        {{"report", mac, "--pdf", dangling},
         "--pdf: cannot create a file in '" + file("missing") + "': No such file or directory"},
        {{"modbus-check", mac, "--output", dangling}, "--output: cannot create a file in '"},
        {{"net", "get", mac, "--output", file("missing/net.json")},
         "--output: cannot create a file in '"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        // Killed should it wait after all: a failing case must not hang the suite.
        const ToolRun r = Shell("timeout -s KILL 60 " + CommandLine(withTimeout(c.args)) + " >" +
                                    m_dir.file("out") + " </dev/null",
                                m_dir, m_dir.file("out"));
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_EQ(r.err.rfind("velqorctl: error: " + c.said, 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(m_sim->stats().requests, 0u);
    EXPECT_EQ(modbusConnections(), 0u);
    EXPECT_EQ(files(), (std::set<std::string>{"dangling", "fifo", "folder"}));
    EXPECT_TRUE(fs::is_empty(folder));
}

} // namespace
} // namespace velqor::cli
