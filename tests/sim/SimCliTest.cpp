#include "SimCommandLine.h"
#include "SimModule.h"
#include "SimTestClient.h"

#include "FrameChecks.h"
#include "Wait.h"

#include "Discovery.h"
#include "NetParamRecord.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace velqor::sim {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// velqor-sim as a child process, its output captured in files.
class SimProcess {
public:
    explicit SimProcess(const std::vector<std::string>& args) {
        char pattern[] = "/tmp/velqor-sim-test-XXXXXX";
        m_dir = ::mkdtemp(pattern);
        std::vector<std::string> argv{VELQOR_SIM_EXE};
        argv.insert(argv.end(), args.begin(), args.end());
        // Everything the child needs is prepared before the fork.
        const std::string outPath = (m_dir / "stdout").string();
        const std::string errPath = (m_dir / "stderr").string();
        std::vector<char*> raw;
        for (auto& a : argv)
            raw.push_back(a.data());
        raw.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, 1);
            ::dup2(err, 2);
            ::execv(raw[0], raw.data());
            ::_exit(127);
        }
    }
    ~SimProcess() {
        if (m_pid > 0 && !m_exitCode) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    const fs::path& dir() const { return m_dir; }
    void signal(int number) const { ::kill(m_pid, number); }

    // The exit code, or empty when the process is still running after the timeout.
    std::optional<int> wait(std::chrono::milliseconds timeout = 10s) {
        velqor::test::WaitFor(
            [&] {
                int status = 0;
                if (!m_exitCode && ::waitpid(m_pid, &status, WNOHANG) == m_pid)
                    m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return m_exitCode.has_value();
            },
            timeout);
        return m_exitCode;
    }
    std::string out() const { return ReadFile(m_dir / "stdout"); }
    std::string err() const { return ReadFile(m_dir / "stderr"); }

private:
    fs::path m_dir;
    pid_t m_pid = -1;
    std::optional<int> m_exitCode;
};

TEST(SimCommandLine, helpDocumentsEveryOption) {
    SimProcess sim({"--help"});
    ASSERT_EQ(sim.wait(), 0);
    for (const char* option : {"--modules",      "--unicast",         "--drop",
                               "--delay-ms",     "--bad-checksum",    "--duplicate",
                               "--write-status", "--oversize",        "--truncate",
                               "--seed",         "--state-file",      "--bind",
                               "--quiet",        "--refuse-writes",   "--first-mac",
                               "--address",      "--lose-write-acks", "--last-shares-first-mac",
                               "SIGUSR1",        "netns-run"})
        EXPECT_THAT(sim.out(), ::testing::HasSubstr(option));
}

TEST(SimCommandLine, badOptionsExitWithTwoAndSayWhy) {
    const std::vector<std::vector<std::string>> cases = {
        {"--modules", "0"},
        {"--modules", "-1"},
        {"--modules", "many"},
        {"--drop", "1.5"},
        {"--drop", "-0.1"},
        {"--bad-checksum", "2"},
        {"--delay-ms", "-5"},
        {"--duplicate", "0"},
        {"--write-status", "256"},
        {"--seed", "-1"},
        {"--bind", "1.2.3"},
        {"--bind", "localhost"},
        {"--state-file"},
        {"--no-such-option"},
        {"stray"},
        {"--refuse-writes", "02:00:00:00:00:04"},
        {"--first-mac", "01-00-5E-00-00-01"},
        {"--first-mac", "00-00-00-00-00-00"},
        {"--address", "192.168.1"},
        {"--lose-write-acks=maybe"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        SimProcess sim(args);
        EXPECT_EQ(sim.wait(), 2);
        EXPECT_THAT(sim.err(), ::testing::StartsWith("velqor-sim: "));
    }
}

TEST(SimCommandLine, everyOptionReachesTheSimulator) {
    const char* argv[] = {"velqor-sim",
                          "--modules",
                          "12",
                          "--unicast",
                          "--drop",
                          "0.25",
                          "--delay-ms",
                          "40",
                          "--bad-checksum",
                          "0.5",
                          "--duplicate",
                          "3",
                          "--write-status",
                          "0",
                          "--oversize",
                          "--truncate",
                          "--seed",
                          "18446744073709551615",
                          "--state-file",
                          "/tmp/state.json",
                          "--bind",
                          "127.0.0.1",
                          "--quiet",
                          "--refuse-writes",
                          "02-00-00-00-00-04",
                          "--refuse-writes",
                          "0a-1b-2c-00-00-01",
                          "--first-mac",
                          "02-00-00-00-10-00",
                          "--address",
                          "192.168.1.100",
                          "--lose-write-acks",
                          "--last-shares-first-mac"};
    SimOptions options;
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_FALSE(ParseSimCommandLine(std::size(argv), argv, options, out, err)) << err.str();
    EXPECT_EQ(options.modules, 12u);
    EXPECT_TRUE(options.unicast);
    EXPECT_EQ(options.dropRatio, 0.25);
    EXPECT_EQ(options.delayMs, 40u);
    EXPECT_EQ(options.badChecksumRatio, 0.5);
    EXPECT_EQ(options.copies, 3u);
    EXPECT_EQ(options.writeStatus, 0);
    EXPECT_TRUE(options.oversize);
    EXPECT_TRUE(options.truncate);
    EXPECT_EQ(options.seed, UINT64_MAX);
    EXPECT_EQ(options.stateFile, "/tmp/state.json");
    EXPECT_EQ(options.bindAddress, net::LOOPBACK_ADDRESS);
    EXPECT_TRUE(options.quiet);
    EXPECT_EQ(options.refuseWritesFrom,
              (std::vector<Mac>{DefaultMac(3), Mac{0x0A, 0x1B, 0x2C, 0x00, 0x00, 0x01}}));
    EXPECT_EQ(options.firstMac, (Mac{0x02, 0x00, 0x00, 0x00, 0x10, 0x00}));
    EXPECT_EQ(options.factoryAddress, 0xC0A80164u);
    EXPECT_TRUE(options.loseWriteAcks);
    EXPECT_TRUE(options.lastSharesFirstMac);

    const char* none[] = {"velqor-sim"};
    SimOptions defaults;
    ASSERT_FALSE(ParseSimCommandLine(1, none, defaults, out, err));
    EXPECT_EQ(defaults.modules, 3u);
    EXPECT_FALSE(defaults.unicast);
    EXPECT_EQ(defaults.writeStatus, 1);
    EXPECT_EQ(defaults.copies, 1u);
    EXPECT_EQ(defaults.bindAddress, net::ANY_ADDRESS);
    EXPECT_EQ(defaults.firstMac, DefaultMac(0));
    EXPECT_EQ(defaults.factoryAddress, std::nullopt);
    EXPECT_FALSE(defaults.loseWriteAcks);
    EXPECT_FALSE(defaults.lastSharesFirstMac);
}

TEST(SimExecutable, answersASearchAndDumpsItsStateOnSignals) {
    test::SimTestClient tool;
    ASSERT_TRUE(tool.ok());
    char pattern[] = "/tmp/velqor-sim-state-XXXXXX";
    const fs::path dir = ::mkdtemp(pattern);
    const fs::path stateFile = dir / "state.json";
    SimProcess named({"--modules", "2", "--state-file", stateFile.string()});

    // It says how many modules it runs once its socket is bound.
    ASSERT_TRUE(velqor::test::WaitFor([&] {
        return named.err().find(" modules on ") != std::string::npos;
    })) << named.err();
    ASSERT_TRUE(tool.send(EncodeSearchRequest()));
    const auto replies = tool.replies(2, velqor::test::WAIT);
    ASSERT_EQ(replies.size(), 2u);
    const auto entry = DecodeSearchReply(velqor::test::ReplyFrame(replies[1]));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, "温湿度模块-2");

    const Mac second = entry->mac;
    NetParamRecord record;
    record.setStaticIp(0x0A000102);
    record.setWorkMode(0x80); // no text byte: the dump must still be JSON
    ASSERT_TRUE(tool.send(EncodeWriteNetRequest(record, second)));
    ASSERT_EQ(tool.replies(1, velqor::test::WAIT).size(), 1u);

    named.signal(SIGUSR1);
    nlohmann::json state;
    // The dump is there once the file holds a whole document.
    ASSERT_TRUE(velqor::test::WaitFor([&] {
        state = nlohmann::json::parse(ReadFile(stateFile), nullptr, false);
        return !state.is_discarded();
    }));
    EXPECT_EQ(state["modules"][1]["address"], "10.0.1.2");
    EXPECT_EQ(state["modules"][1]["netRecord"]["workMode"], 0x80);
    EXPECT_EQ(state["modules"][0]["address"], "192.168.0.101");

    named.signal(SIGTERM);
    ASSERT_EQ(named.wait(), 0);
    state = nlohmann::json::parse(ReadFile(stateFile));
    EXPECT_GE(state["stats"]["requests"].get<int>(), 2);
    EXPECT_THAT(named.err(), ::testing::HasSubstr("search: 2 modules answered"));
    EXPECT_THAT(named.err(), ::testing::HasSubstr("write-net 02-00-00-00-00-02: record taken"));
    fs::remove_all(dir);
}

TEST(SimExecutable, exitsWithOneWhenItCannotBind) {
    SimProcess sim({"--bind", "10.9.9.9"});
    EXPECT_EQ(sim.wait(), 1);
    EXPECT_THAT(sim.err(), ::testing::HasSubstr("cannot bind 10.9.9.9:1901"));
}

} // namespace
} // namespace velqor::sim
