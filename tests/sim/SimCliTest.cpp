/*
 * Tests the simulator's command line from both sides. Some tests start the built executable as a
 * child process and judge it by exit code, captured output and state file, while others call the
 * option parser in-process and compare the options it fills in. The child wrapper runs the program
 * from its constructor, so a test that talks to it first polls its stderr for the start-up line,
 * then exchanges requests, sends a signal, waits for the exit and only then reads the final state.
 * Module numbers are counted from 1 on the command line and from 0 in the parsed options and the
 * dumped JSON.
 */
#include "ModbusMap.h"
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
#include <regex>
#include <sstream>

namespace velqor::sim {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A file that does not exist yet reads as an empty string, because the failed stream delivers no
// characters. The polling loops below rely on this while a child has not created its files.
std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The program's path found through PATH, or empty.
std::string FindInPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    // An unset PATH falls back to the two usual directories.
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty entry stands for the current directory, as PATH defines it: "/usr/bin::/opt" is
        // tried as "/usr/bin", then ".", then "/opt". The first executable match wins.
        const fs::path candidate = fs::path(dir.empty() ? "." : dir) / program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return {};
}

// velqor-sim (or another program) as a child process, its output captured in files.
class SimProcess {
public:
    // Starts the child at once and returns without waiting for it. The program must be a path,
    // since execv does not search PATH; that is why callers resolve other programs with FindInPath
    // first.
    explicit SimProcess(const std::vector<std::string>& args,
                        const std::string& program = VELQOR_SIM_EXE) {
        // A writable array, because mkdtemp replaces the X characters in place. Each child gets a
        // directory of its own, so several can run side by side without mixing their output.
        char pattern[] = "/tmp/velqor-sim-test-XXXXXX";
        m_dir = ::mkdtemp(pattern);
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        // Everything the child needs is prepared before the fork.
        const std::string outPath = (m_dir / "stdout").string();
        const std::string errPath = (m_dir / "stderr").string();
        // These pointers lead into the strings held by argv, so argv must not change or go away
        // between here and the fork.
        std::vector<char*> raw;
        for (auto& a : argv)
            raw.push_back(a.data());
        // execv finds the end of the argument list by this null pointer.
        raw.push_back(nullptr);
        m_pid = ::fork();
        // The child makes nothing but plain system calls until execv replaces it. If execv fails,
        // _exit ends the copy without running the test program's exit handlers or flushing its
        // buffers a second time, and wait() then reports 127.
        if (m_pid == 0) {
            // The child creates both files itself, so they may still be missing when the
            // constructor returns in the parent.
            const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, 1);
            ::dup2(err, 2);
            ::execv(raw[0], raw.data());
            ::_exit(127);
        }
    }
    // Kills the child only if it has not been reaped, because after that its pid may belong to
    // another process. The pid check matters too: kill with -1, the value left by a failed fork,
    // would signal all processes this user may signal. The blocking waitpid keeps a zombie from
    // staying behind.
    ~SimProcess() {
        if (m_pid > 0 && !m_exitCode) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        // The overload taking an error code does not throw on a file system error, which would be
        // fatal inside a destructor.
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    const fs::path& dir() const { return m_dir; }
    // Call this only before wait() has returned an exit code; after that the pid no longer belongs
    // to this child.
    void signal(int number) const { ::kill(m_pid, number); }

    // The exit code, or empty when the process is still running after the timeout.
    std::optional<int> wait(std::chrono::milliseconds timeout = 10s) {
        // Polls without blocking so that the timeout can take effect. A timeout leaves the child
        // running, and wait() may be called again later; the destructor kills whatever is still
        // alive.
        velqor::test::WaitFor(
            [&] {
                int status = 0;
                // A child can be reaped only once, so the stored code stops further waitpid calls.
                // Death by a signal is reported the way shells do it, as 128 plus the signal
                // number: SIGKILL, 9, gives 137, which cannot be mistaken for the codes 0, 1 and 2
                // expected below.
                if (!m_exitCode && ::waitpid(m_pid, &status, WNOHANG) == m_pid)
                    m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return m_exitCode.has_value();
            },
            timeout);
        return m_exitCode;
    }
    // Reads the file anew on each call, so a running child can be watched as its output grows.
    std::string out() const { return ReadFile(m_dir / "stdout"); }
    std::string err() const { return ReadFile(m_dir / "stderr"); }

private:
    fs::path m_dir;
    pid_t m_pid = -1;
    // Empty until the child has been reaped. Both wait() and the destructor decide by it whether
    // the pid is still theirs to use.
    std::optional<int> m_exitCode;
};

TEST(SimCommandLine, helpDocumentsEveryOption) {
    SimProcess sim({"--help"});
    // The exit has to come first, since the help text is complete on stdout only once the process
    // has ended.
    ASSERT_EQ(sim.wait(), 0);
    for (const char* option : {"--modules",
                               "--unicast",
                               "--drop",
                               "--delay-ms",
                               "--bad-checksum",
                               "--duplicate",
                               "--write-status",
                               "--oversize",
                               "--truncate",
                               "--seed",
                               "--state-file",
                               "--bind",
                               "--quiet",
                               "--refuse-writes",
                               "--first-mac",
                               "--address",
                               "--lose-write-acks",
                               "--last-shares-first-mac",
                               "--search-only",
                               "SIGUSR1",
                               "netns-run",
                               "--modbus",
                               "--modbus-refuse",
                               "--modbus-silent",
                               "--modbus-exception",
                               "--modbus-exception-code",
                               "--modbus-wrong-unit",
                               "--modbus-idle-timeout",
                               "--modbus-request-timeout",
                               "--true-values",
                               "--sensor-exception",
                               "--sensor-stuck",
                               "plus its calibration values",
                               "relative humidity, percent x 10"})
        EXPECT_THAT(sim.out(), ::testing::HasSubstr(option));
}

TEST(SimCommandLine, badOptionsExitWithTwoAndSayWhy) {
    // Besides malformed and out-of-range values, the list covers options that clash or lack a
    // partner. Refusing module 4 fails because only 3 modules run by default, "2" with "1-3" gives
    // module 2 two behaviours, and the Modbus options are rejected when --modbus is absent.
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
        {"--modbus-refuse", "1"},
        {"--modbus-exception-code", "5"},
        {"--modbus", "--modbus-refuse", "4"},
        {"--modbus", "--modbus-silent", "0"},
        {"--modbus", "--modbus-silent", "3-2"},
        {"--modbus", "--modbus-silent", "1,,2"},
        {"--modbus", "--modbus-silent", "1,"},
        {"--modbus", "--modbus-silent", ""},
        {"--modbus", "--modbus-silent", "first"},
        {"--modbus", "--modbus-silent", "-1"},
        {"--modbus", "--modbus-refuse", "2", "--modbus-silent", "1-3"},
        {"--modbus", "--modbus-refuse", "all", "--modbus-silent", "all"},
        {"--modbus", "--modbus-exception-code", "0"},
        {"--modbus", "--modbus-exception-code", "12"},
        {"--lose-write-acks=maybe"},
        {"--modbus-idle-timeout", "1"}, // needs --modbus
        {"--modbus", "--modbus-idle-timeout", "0"},
        {"--modbus", "--modbus-request-timeout", "-1"},
        {"--modbus", "--modbus-request-timeout", "soon"},
    };
    for (const auto& args : cases) {
        // Names the arguments in a failure message, as the checks below are the same for all
        // cases.
        SCOPED_TRACE(::testing::PrintToString(args));
        SimProcess sim(args);
        // Code 2 is kept apart from 1, which the bind failure test expects, and from 127, which
        // means the program could not be started.
        EXPECT_EQ(sim.wait(), 2);
        EXPECT_THAT(sim.err(), ::testing::StartsWith("velqor-sim: "));
    }
}

// Parses in-process, so each option can be compared with the field it sets. A false result means
// the simulator should go on; for bad options the parser returns an exit code instead.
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
                          "--last-shares-first-mac",
                          "--search-only"};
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
    // The seed given is 2^64 - 1, the largest 64-bit value, so a parser going through a signed or
    // floating-point type would not get it right.
    EXPECT_EQ(options.seed, UINT64_MAX);
    EXPECT_EQ(options.stateFile, "/tmp/state.json");
    EXPECT_EQ(options.bindAddress, net::LOOPBACK_ADDRESS);
    EXPECT_TRUE(options.quiet);
    // A repeated --refuse-writes adds to the list in the order given. DefaultMac counts from 0, so
    // index 3 is the address ending in 04. Lower-case hex digits are accepted as well.
    EXPECT_EQ(options.refuseWritesFrom,
              (std::vector<Mac>{DefaultMac(3), Mac{0x0A, 0x1B, 0x2C, 0x00, 0x00, 0x01}}));
    EXPECT_EQ(options.firstMac, (Mac{0x02, 0x00, 0x00, 0x00, 0x10, 0x00}));
    // The first part of the dotted address is the highest byte: 192, 168, 1, 100 become C0, A8,
    // 01, 64.
    EXPECT_EQ(options.factoryAddress, 0xC0A80164u);
    EXPECT_TRUE(options.loseWriteAcks);
    EXPECT_TRUE(options.lastSharesFirstMac);
    EXPECT_TRUE(options.searchOnly);

    // With the program name alone, the options must keep their defaults. The bad-option cases
    // above depend on the default of 3 modules.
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
    EXPECT_FALSE(defaults.searchOnly);
}

TEST(SimCommandLine, trueValuesAndSensorFaultsNameModulesByNumberOrAll) {
    const char* argv[] = {"velqor-sim",
                          "--modules",
                          "4",
                          "--modbus",
                          "--true-values",
                          "2,4=19.5,60",
                          "--true-values",
                          "all=21,45",
                          "--sensor-stuck",
                          "3",
                          "--sensor-exception",
                          "4"};
    SimOptions options;
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_FALSE(ParseSimCommandLine(std::size(argv), argv, options, out, err)) << err.str();
    // The keys are indexes from 0, so "2,4" sets 1 and 3. "all" comes later on the command line
    // yet fills only 0 and 2: a module named by number keeps its own values whatever the order.
    const std::map<size_t, TrueValues> values{
        {0, {21, 45}}, {1, {19.5, 60}}, {2, {21, 45}}, {3, {19.5, 60}}};
    EXPECT_EQ(options.trueValues, values);
    // Takes the index from 0: module 3 on the command line is index 2 here.
    EXPECT_EQ(SensorFaultOf(options, 2), SensorFault::Stuck);
    EXPECT_EQ(SensorFaultOf(options, 3), SensorFault::Exception);
    EXPECT_EQ(SensorFaultOf(options, 0), SensorFault::None);

    struct Bad {
        std::vector<const char*> args;
        const char* says;
    };
    // These run with 4 modules, which is why module 5 does not exist. In the clash case the range
    // "1-2" meets module 1, already stuck, and the message names that module.
    const Bad bad[] = {
        {{"--true-values", "1=20"}, "--true-values: \"1=20\" is not MODULES=TEMP,HUM"},
        {{"--true-values", "1=20,101"}, "is not MODULES=TEMP,HUM"},
        {{"--true-values", "5=20,50"}, "--true-values: no module 5, there are 4"},
        {{"--sensor-stuck", "1", "--sensor-exception", "1-2"},
         ": module 1 has another sensor fault already"},
        {{"--sensor-stuck", "x"}, "--sensor-stuck: not a module number or range"},
    };
    for (const Bad& b : bad) {
        std::vector<const char*> args{"velqor-sim", "--modules", "4", "--modbus"};
        args.insert(args.end(), b.args.begin(), b.args.end());
        // The options and the error text are both reset, so a case cannot pass on what an earlier
        // one left behind.
        options = SimOptions{};
        err.str("");
        EXPECT_EQ(
            ParseSimCommandLine(static_cast<int>(args.size()), args.data(), options, out, err),
            EXIT_BAD_OPTIONS)
            << b.says;
        EXPECT_THAT(err.str(), ::testing::HasSubstr(b.says));
    }
}

TEST(SimCommandLine, modbusOptionsNameModulesByNumberOrAll) {
    // The order matters: the last four entries, the faulty "all," list and the exception code, are
    // there for the first parse only. The second parse leaves them off by passing a smaller count,
    // so new options belong before them.
    const char* argv[] = {"velqor-sim",
                          "--modules",
                          "10",
                          "--modbus",
                          "--modbus-silent",
                          "all",
                          "--modbus-refuse",
                          "2,4-5",
                          "--modbus-refuse",
                          "9",
                          "--modbus-exception",
                          "7",
                          "--modbus-wrong-unit",
                          "10,10",
                          "--modbus-refuse",
                          "all,", // "all" is a list of its own
                          "--modbus-exception-code",
                          "11"};
    SimOptions options;
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(ParseSimCommandLine(std::size(argv), argv, options, out, err), EXIT_BAD_OPTIONS);
    EXPECT_THAT(err.str(), ::testing::HasSubstr("--modbus-refuse: not a module number or range"));

    options = SimOptions{};
    err.str("");
    // Subtracting 4 drops two options with their values, and what remains is a valid command line.
    ASSERT_FALSE(ParseSimCommandLine(std::size(argv) - 4, argv, options, out, err)) << err.str();
    EXPECT_TRUE(options.modbus);
    EXPECT_EQ(options.modbusBehaviour, ModbusBehaviour::Silent);
    // "2,4-5" and "9" become the indexes 1, 3, 4 and 8, and "7" becomes 6. Naming module 10 twice
    // with the same behaviour is allowed and gives a single entry, 9. The "all" behaviour is not
    // spread over the map but kept in modbusBehaviour.
    const std::map<size_t, ModbusBehaviour> named{
        {1, ModbusBehaviour::Refuse},    {3, ModbusBehaviour::Refuse},
        {4, ModbusBehaviour::Refuse},    {8, ModbusBehaviour::Refuse},
        {6, ModbusBehaviour::Exception}, {9, ModbusBehaviour::WrongUnit}};
    EXPECT_EQ(options.modbusBehaviours, named);
    // Index 0 has no entry of its own and falls back to the behaviour for all; index 8 has one,
    // which takes precedence.
    EXPECT_EQ(ModbusBehaviourOf(options, 0), ModbusBehaviour::Silent);
    EXPECT_EQ(ModbusBehaviourOf(options, 8), ModbusBehaviour::Refuse);
    EXPECT_EQ(options.modbusIdleTimeout, std::chrono::seconds(10));
    EXPECT_EQ(options.modbusRequestTimeout, std::chrono::seconds(2));

    const char* timeouts[] = {
        "velqor-sim", "--modbus", "--modbus-idle-timeout", "0.25", "--modbus-request-timeout",
        "0.0015"};
    options = SimOptions{};
    ASSERT_FALSE(ParseSimCommandLine(std::size(timeouts), timeouts, options, out, err))
        << err.str();
    // Timeouts are given in seconds and may be fractions: 0.25 is 250 ms, while 0.0015 is 1.5 ms
    // and becomes 2.
    EXPECT_EQ(options.modbusIdleTimeout, std::chrono::milliseconds(250));
    EXPECT_EQ(options.modbusRequestTimeout, std::chrono::milliseconds(2)); // rounded up

    // 11 is the highest code accepted, as the bad-option test shows 12 being refused. It needs a
    // parse of its own because the shortened command line above leaves it out.
    const char* code[] = {"velqor-sim", "--modbus", "--modbus-exception-code", "11"};
    ASSERT_FALSE(ParseSimCommandLine(std::size(code), code, options, out, err)) << err.str();
    EXPECT_EQ(options.modbusExceptionCode, 11);

    const char* none[] = {"velqor-sim"};
    SimOptions defaults;
    ASSERT_FALSE(ParseSimCommandLine(1, none, defaults, out, err));
    EXPECT_FALSE(defaults.modbus);
    EXPECT_EQ(defaults.modbusBehaviour, ModbusBehaviour::Serve);
    EXPECT_TRUE(defaults.modbusBehaviours.empty());
    EXPECT_EQ(defaults.modbusExceptionCode, 4);
}

// Reads the registers with mbpoll, a separate Modbus client, so a mistake shared by the simulator
// and this project's own code would still show. The simulator must be able to listen on the module
// addresses and the standard Modbus port.
TEST(SimExecutable, servesModbusTcpThatAnIndependentClientReads) {
    const std::string mbpoll = FindInPath("mbpoll");
    ASSERT_FALSE(mbpoll.empty()) << "mbpoll is missing: scripts/install-deps installs it";
    char pattern[] = "/tmp/velqor-sim-state-XXXXXX";
    const fs::path dir = ::mkdtemp(pattern);
    const fs::path stateFile = dir / "state.json";
    // Taken before the child starts, so the time measured from here is never shorter than the
    // simulator's own running time.
    const auto spawned = std::chrono::steady_clock::now();
    SimProcess sim({"--modules", "2", "--modbus", "--modbus-exception", "2",
                    "--modbus-exception-code", "2", "--state-file", stateFile.string()});
    ASSERT_TRUE(velqor::test::WaitFor([&] {
        return sim.err().find(" modules on ") != std::string::npos;
    })) << sim.err();

    // Registers 0 and 1 as mbpoll prints them, checked against the module's
    // readings since the simulator was started.
    const auto readsTheMap = [&](const std::string& output) {
        // The readings change with time and the moment the module was read is unknown. This
        // elapsed time is the upper bound for the search below.
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - spawned);
        std::smatch temperature;
        std::smatch humidity;
        // Output lacking either register counts as a failed read. Only the temperature may carry a
        // minus sign.
        if (!std::regex_search(output, temperature, std::regex(R"(\[0\]:\s+(-?\d+))")) ||
            !std::regex_search(output, humidity, std::regex(R"(\[1\]:\s+(\d+))")))
            return false;
        // Tries each millisecond from the start up to now and accepts the output if both registers
        // fit the same instant. A temperature and a humidity from different moments do not pass.
        for (auto at = 0ms; at <= elapsed; at += 1ms) {
            const DeviceParamStore params = DefaultModule(0).params;
            // The expected registers are the true values with the module's default calibration
            // applied, in tenths: 23.5 degrees would be 235.
            const ModbusReading reading =
                Measured(TrueValuesAt(0, at), params.tempCalib, params.humCalib);
            if (std::stoi(temperature[1]) == reading.temperatureTenths &&
                std::stoi(humidity[1]) == reading.humidityTenths)
                return true;
        }
        return false;
    };
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int exit;
        const char* says; // empty: the readings
    };
    // Has mbpoll read two registers, counting references from 0, and poll once. Without "-1" it
    // would keep polling and the wait for its exit would time out.
    const std::vector<std::string> first{"-m", "tcp", "-r", "0", "-0", "-1", "-c", "2"};
    const auto with = [&](std::vector<std::string> args) {
        args.insert(args.begin(), first.begin(), first.end());
        return args;
    };
    // The order matters: the read after the write shows that the refused 999 did not reach the
    // register. Types 4 and 3 select holding and input registers, which must give the same
    // readings. Module 2 answers with exception code 2, which mbpoll prints as "Illegal data
    // address".
    const Case cases[] = {
        {"holding registers", with({"-a", "1", "-t", "4", "192.168.0.101"}), 0, ""},
        {"input registers, unit id 255", with({"-a", "255", "-t", "3", "192.168.0.101"}), 0, ""},
        {"a write",
         {"-m", "tcp", "-a", "1", "-r", "0", "-0", "-t", "4", "192.168.0.101", "999"},
         1,
         "Illegal function"},
        {"the holding registers after the write", with({"-a", "1", "-t", "4", "192.168.0.101"}), 0,
         ""},
        {"the module answering with exceptions", with({"-a", "2", "-t", "4", "192.168.0.102"}), 1,
         "Illegal data address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimProcess client(c.args, mbpoll);
        ASSERT_EQ(client.wait(), c.exit) << client.out() << client.err();
        if (*c.says)
            EXPECT_THAT(client.out() + client.err(), ::testing::HasSubstr(c.says));
        else
            EXPECT_TRUE(readsTheMap(client.out())) << client.out();
    }

    // SIGTERM makes the simulator write its state file and end with 0, so the file is read only
    // after the exit.
    sim.signal(SIGTERM);
    ASSERT_EQ(sim.wait(), 0);
    const auto state = nlohmann::json::parse(ReadFile(stateFile));
    fs::remove_all(dir);
    EXPECT_EQ(state["modules"][0]["modbus"]["listening"], "192.168.0.101:502");
    // Exceptions count as answers too, so the five client runs, with one request each, give 5. A
    // case that sends more than one request would break this equality.
    EXPECT_EQ(state["stats"]["modbus"]["answers"], std::size(cases));
    EXPECT_THAT(sim.err(),
                ::testing::HasSubstr("module 1 Modbus-TCP: listening on 192.168.0.101:502, "
                                     "unit id 1"));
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
    // One search request is answered by both modules, and the second reply is expected to come
    // from module 2.
    ASSERT_TRUE(tool.send(EncodeSearchRequest()));
    const auto replies = tool.replies(2, velqor::test::WAIT);
    ASSERT_EQ(replies.size(), 2u);
    const auto entry = DecodeSearchReply(velqor::test::ReplyFrame(replies[1]));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, "温湿度模块-2");

    const Mac second = entry->mac;
    NetParamRecord record;
    // The bytes 0A, 00, 01 and 02 are the address parts 10, 0, 1 and 2, which the dump must show
    // in dotted form.
    record.setStaticIp(0x0A000102);
    record.setWorkMode(0x80); // no text byte: the dump must still be JSON
    ASSERT_TRUE(tool.send(EncodeWriteNetRequest(record, second)));
    // Waiting for the reply makes sure the write has been handled before the signal asks for a
    // dump.
    ASSERT_EQ(tool.replies(1, velqor::test::WAIT).size(), 1u);

    named.signal(SIGUSR1);
    nlohmann::json state;
    // The dump is there once the file holds a whole document.
    ASSERT_TRUE(velqor::test::WaitFor([&] {
        // With exceptions turned off, a missing, empty or half-written file gives a discarded
        // value and the poll goes on instead of the test ending in a throw.
        state = nlohmann::json::parse(ReadFile(stateFile), nullptr, false);
        return !state.is_discarded();
    }));
    EXPECT_EQ(state["modules"][1]["address"], "10.0.1.2");
    EXPECT_EQ(state["modules"][1]["netRecord"]["workMode"], 0x80);
    // The write was meant for the second module alone, so the first must still have its default
    // address.
    EXPECT_EQ(state["modules"][0]["address"], "192.168.0.101");

    named.signal(SIGTERM);
    ASSERT_EQ(named.wait(), 0);
    state = nlohmann::json::parse(ReadFile(stateFile));
    // The search and the write make at least two requests; a lower bound leaves room for others.
    EXPECT_GE(state["stats"]["requests"].get<int>(), 2);
    EXPECT_THAT(named.err(), ::testing::HasSubstr("search: 2 modules answered"));
    EXPECT_THAT(named.err(), ::testing::HasSubstr("write-net 02-00-00-00-00-02: record taken"));
    fs::remove_all(dir);
}

// Relies on the address not belonging to the machine that runs the tests. The simulator must then
// give up by itself with 1, not 2, since the option itself is well formed.
TEST(SimExecutable, exitsWithOneWhenItCannotBind) {
    SimProcess sim({"--bind", "10.9.9.9"});
    EXPECT_EQ(sim.wait(), 1);
    EXPECT_THAT(sim.err(), ::testing::HasSubstr("cannot bind 10.9.9.9:1901"));
}

} // namespace
} // namespace velqor::sim
