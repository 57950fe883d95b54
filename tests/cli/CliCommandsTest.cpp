// velqorctl run as a user runs it, against simulated modules over real sockets.
// Every case runs in its own network namespace (ctest does that).

#include "RecordJson.h"
#include "SimServer.h"

#include "Mac.h"
#include "TextParsers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace velqor::cli {
namespace {

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/velqorctl-test-XXXXXX";
        m_path = ::mkdtemp(pattern);
    }
    ~TempDir() { std::system(("rm -rf '" + m_path + "'").c_str()); }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Runs velqorctl with the arguments; output is collected in files.
ToolRun Velqorctl(const std::vector<std::string>& args, const TempDir& dir) {
    std::string command = VELQORCTL;
    for (const auto& a : args)
        command += " '" + a + "'";
    command += " >" + dir.file("out") + " 2>" + dir.file("err") + " </dev/null";
    const int status = std::system(command.c_str());
    ToolRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFile(dir.file("out"));
    run.err = ReadFile(dir.file("err"));
    return run;
}

const Mac kFirst = sim::DefaultMac(0);
const std::string kFirstText = MacDashedText(kFirst);

class CliCommandsTest : public ::testing::Test {
protected:
    void startSim(sim::SimOptions options = {}) {
        options.quiet = true;
        m_sim = std::make_unique<sim::SimServer>(options);
        std::string error;
        ASSERT_TRUE(m_sim->start(&error)) << error;
    }
    ToolRun run(std::vector<std::string> args) {
        // Short waits keep failing cases quick; the simulator answers at once.
        args.insert(args.begin(), {"--reply-timeout", "0.5"});
        return Velqorctl(args, m_dir);
    }
    sim::SimModule module(size_t index) const { return m_sim->snapshot().at(index); }

    TempDir m_dir;
    std::unique_ptr<sim::SimServer> m_sim;
};

TEST_F(CliCommandsTest, SearchListsEachModuleOnceSortedByAddress) {
    sim::SimOptions options;
    options.copies = 2; // every reply twice: still one entry per module
    startSim(options);
    const ToolRun r = run({"--interface", "lo", "search", "--timeout", "0.5", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Json list = Json::parse(r.out);
    ASSERT_EQ(list.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const sim::SimModule m = module(i);
        EXPECT_EQ(list[i]["mac"], MacDashedText(m.mac));
        EXPECT_EQ(list[i]["ip"], FormatDottedQuad(m.address));
        EXPECT_EQ(list[i]["name"], m.name);
        EXPECT_EQ(list[i]["firmware"], m.firmwareVersion);
        EXPECT_EQ(list[i]["adapters"], Json::array({"lo"}));
    }
    EXPECT_LT(list[0]["ip"].get<std::string>(), list[1]["ip"].get<std::string>());
}

TEST_F(CliCommandsTest, NetworkBackupChangeAndRestoreIsBitExact) {
    startSim();
    const NetParamRecord original = module(0).record;
    const ToolRun backup = run({"net", "get", kFirstText, "--json"});
    ASSERT_EQ(backup.exitCode, 0) << backup.err;
    { std::ofstream(m_dir.file("m.json")) << backup.out; }

    const ToolRun change = run({"net", "set", "02:00:00:00:00:01", "--ip", "10.1.2.3",
                                "--modbus-tcp", "503,plc-7,1502", "--work-mode", "client"});
    ASSERT_EQ(change.exitCode, 0) << change.err;
    const NetParamRecord changed = module(0).record;
    EXPECT_EQ(changed.staticIp(), 0x0A010203u);
    EXPECT_EQ(changed.workMode(), WORK_MODE_CLIENT);
    const ConnectionEntry entry = changed.connection(0);
    EXPECT_EQ(entry.localPort, 503);
    EXPECT_EQ(entry.targetPort, 1502);
    const auto text = TargetAddressText(entry);
    EXPECT_EQ(std::string(text.begin(), text.end()), "plc-7");
    EXPECT_TRUE(std::equal(changed.carriedA().begin(), changed.carriedA().end(),
                           original.carriedA().begin()));
    EXPECT_TRUE(std::equal(changed.carriedB().begin(), changed.carriedB().end(),
                           original.carriedB().begin()));
    EXPECT_EQ(changed.connection(5), original.connection(5));

    const ToolRun restore = run({"net", "set", "020000000001", "--from", m_dir.file("m.json")});
    ASSERT_EQ(restore.exitCode, 0) << restore.err;
    EXPECT_EQ(module(0).record.bytes, original.bytes);
    EXPECT_EQ(module(1).record, sim::DefaultModule(1).record); // the others untouched
}

TEST_F(CliCommandsTest, DeviceSetWritesWhatWasGivenAndKeepsTheRest) {
    startSim();
    const DeviceParamStore before = module(1).params;
    const std::string mac = MacDashedText(module(1).mac);
    const ToolRun r = run({"device", "set", mac, "--temp-upper", "25.25", "--hum-lower-relay", "2",
                           "--modbus-address", "17", "--temp-calibration", "-0.05"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    DeviceParamStore expected = before;
    expected.tempUpper = 25.25f;
    expected.humLowerRelay = 2;
    expected.modbusAddress = 17;
    expected.tempCalib = -0.05f;
    EXPECT_EQ(module(1).params, expected);

    const ToolRun get = run({"device", "get", mac, "--json"});
    ASSERT_EQ(get.exitCode, 0) << get.err;
    const Json json = Json::parse(get.out);
    EXPECT_EQ(json["tempUpper"].dump(), "25.25");
    EXPECT_EQ(json["tempCalibration"].dump(), "-0.05");
    EXPECT_EQ(json["humLowerRelay"], "2");
}

TEST_F(CliCommandsTest, BadValuesExitWithTwoAndSendNothing) {
    startSim();
    const std::vector<std::vector<std::string>> cases = {
        {"net", "set", kFirstText, "--ip", "1.2.3.300"},
        {"net", "set", kFirstText, "--gateway", "192.168.0.1.5"},
        {"net", "set", kFirstText, "--modbus-tcp", "70000,plc,502"},
        {"net", "set", kFirstText, "--modbus-tcp", "502,plc,-1"},
        {"net", "set", kFirstText, "--modbus-tcp", "502,012345678901234567890123456789,502"},
        {"net", "set", kFirstText, "--max-connections", "9"},
        {"net", "set", kFirstText, "--ip-mode", "auto"},
        {"device", "set", kFirstText, "--modbus-address", "256"},
        {"device", "set", kFirstText, "--temp-upper", "12abc"},
        {"device", "set", kFirstText, "--hum-upper-relay", "3"},
        {"net", "get", "02-00-00-00-00"},
        {"net", "set", kFirstText, "--from", "/nonexistent.json"},
        {"frobnicate"},
        {"--interface", "nosuch0", "search"},
    };
    for (const auto& args : cases) {
        const ToolRun r = run(args);
        EXPECT_EQ(r.exitCode, 2) << args.back() << ": " << r.err;
        EXPECT_FALSE(r.err.empty()) << args.back();
    }
    EXPECT_EQ(m_sim->stats().requests, 0u);
    EXPECT_EQ(module(0), sim::DefaultModule(0));
}

TEST_F(CliCommandsTest, NoReplyExitsWithOneAfterTheRetries) {
    sim::SimOptions options;
    options.dropRatio = 1.0;
    startSim(options);
    const ToolRun r = run({"--retries", "2", "net", "get", kFirstText});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("no reply"), std::string::npos) << r.err;
    EXPECT_EQ(m_sim->stats().requests, 3u); // the request and two resends
}

TEST_F(CliCommandsTest, ResendsRecoverFromDroppedReplies) {
    sim::SimOptions options;
    options.dropRatio = 0.5;
    options.seed = 7;
    startSim(options);
    const ToolRun r = run({"--retries", "12", "device", "get", kFirstText, "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Json::parse(r.out)["modbusAddress"], module(0).params.modbusAddress);
}

TEST_F(CliCommandsTest, ARefusedNetworkWriteExitsWithThree) {
    sim::SimOptions options;
    options.writeStatus = 0;
    startSim(options);
    const ToolRun r = run({"net", "set", kFirstText, "--ip", "10.0.0.9"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.err.find("status 0"), std::string::npos) << r.err;
    EXPECT_EQ(module(0).record, sim::DefaultModule(0).record);
}

TEST_F(CliCommandsTest, ResetAndNewMacAreConfirmedBySearch) {
    startSim();
    ASSERT_EQ(run({"device", "set", kFirstText, "--modbus-address", "99"}).exitCode, 0);
    const ToolRun reset = run({"reset", kFirstText});
    ASSERT_EQ(reset.exitCode, 0) << reset.err;
    EXPECT_EQ(module(0).params, sim::DefaultModule(0).params);

    const ToolRun setMac = run({"set-mac", kFirstText, "0a:1b:2c:00:00:99"});
    ASSERT_EQ(setMac.exitCode, 0) << setMac.err;
    EXPECT_NE(setMac.out.find("0A-1B-2C-00-00-99"), std::string::npos) << setMac.out;
    EXPECT_EQ(module(0).mac, (Mac{0x0A, 0x1B, 0x2C, 0x00, 0x00, 0x99}));

    // The old MAC is gone: nothing answers a reset for it.
    const ToolRun gone = run({"reset", kFirstText, "--confirm-timeout", "1"});
    EXPECT_EQ(gone.exitCode, 1);
    EXPECT_NE(gone.err.find("could not be confirmed"), std::string::npos) << gone.err;
}

TEST_F(CliCommandsTest, ApplyConfiguresFiveModulesAndReportsTheOneThatRefuses) {
    sim::SimOptions options;
    options.modules = 5;
    options.refuseWritesFrom = {sim::DefaultMac(3)};
    startSim(options);
    Json plan;
    for (size_t i = 0; i < 5; ++i) {
        Json item;
        item["mac"] = MacDashedText(sim::DefaultMac(i));
        item["net"]["staticIp"] = "10.0.0." + std::to_string(11 + i);
        item["device"]["modbusAddress"] = 11 + i;
        plan["modules"].push_back(item);
    }
    std::ofstream(m_dir.file("plan.json")) << plan.dump();

    const ToolRun dry = run({"apply", m_dir.file("plan.json"), "--dry-run"});
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_EQ(m_sim->stats().requests, 0u);

    const ToolRun r = run({"apply", m_dir.file("plan.json")});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(r.out.find(MacDashedText(sim::DefaultMac(3)) + " FAILED"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("5 modules: 4 ok, 1 failed"), std::string::npos) << r.out;
    for (size_t i = 0; i < 5; ++i) {
        const sim::SimModule m = module(i);
        if (i == 3) {
            EXPECT_EQ(m.record, sim::DefaultModule(3).record);
            continue;
        }
        EXPECT_EQ(FormatDottedQuad(m.record.staticIp()), "10.0.0." + std::to_string(11 + i));
        EXPECT_EQ(m.params.modbusAddress, 11 + i);
    }
}

TEST_F(CliCommandsTest, MonitorDecodesASearchAndItsReplies) {
    startSim();
    const std::string monitorOut = m_dir.file("monitor");
    const std::string command = std::string(VELQORCTL) +
                                " monitor --json --count 4 --duration 10 >" + monitorOut +
                                " 2>/dev/null & echo $!";
    FILE* pid = ::popen(command.c_str(), "r");
    ASSERT_NE(pid, nullptr);
    ::pclose(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // let it bind
    ASSERT_EQ(run({"search", "--timeout", "0.3"}).exitCode, 0);

    std::vector<Json> frames;
    for (int i = 0; i < 50 && frames.size() < 4; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        frames.clear();
        std::istringstream lines(ReadFile(monitorOut));
        for (std::string line; std::getline(lines, line);)
            frames.push_back(Json::parse(line));
    }
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0]["direction"], "request");
    EXPECT_EQ(frames[0]["command"], "search");
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(frames[i]["direction"], "reply");
        EXPECT_EQ(frames[i]["command"], "search");
        EXPECT_EQ(frames[i]["name"], module(i - 1).name);
        EXPECT_EQ(frames[i]["mac"], MacDashedText(module(i - 1).mac));
    }
}

TEST_F(CliCommandsTest, SearchOfAThousandModulesListsEveryOne) {
    sim::SimOptions options;
    options.modules = 1000;
    startSim(options);
    const ToolRun r = run({"search", "--timeout", "2", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Json::parse(r.out).size(), 1000u);
}

} // namespace
} // namespace velqor::cli
