// velqorctl watch and calibrate against the simulator's Modbus-TCP servers, and
// an independent client (mbpoll) that reads the same registers.

#include "CliRun.h"

#include "ModbusServer.h"

#include "TextParsers.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace velqor::cli {
namespace {

// Runs velqorctl watch and calibrate on simulated modules and holds the output against the
// module's registers as mbpoll reads them. A test fills in SimOptions and calls startSim first,
// since macOf, ipOf and mbpoll look the module up in the running simulator. The registers hold
// tenths, and Tenths turns them into the text velqorctl is expected to print, so the expected
// readings come from a second client and not from velqorctl itself. The calibrate test also reads
// the simulator's stored parameters to see what was written.
class CliReadingsTest : public CliTest {
protected:
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so no simulator starts
    // outside a private namespace.
    void SetUp() override {
        ASSERT_TRUE(InPrivateNetworkNamespace()) << "refusing to change this network namespace";
    }
    std::string macOf(size_t index) const { return MacDashedText(module(index).mac); }
    std::string ipOf(size_t index) const { return FormatDottedQuad(module(index).address); }
    // Holding registers 0 and 1 of the module as mbpoll reads them, signed.
    std::vector<int> mbpoll(size_t index) {
        const std::string file = m_dir.file("mbpoll");
        // The option -0 makes mbpoll count registers from 0, so -r 0 is the first one; -t 4
        // selects holding registers and -1 polls once instead of repeating.
        const ToolRun run =
            Shell("mbpoll -m tcp -a " + std::to_string(module(index).params.modbusAddress) +
                      " -r 0 -0 -c 2 -t 4 -1 -p 502 " + ipOf(index) + " >" + file,
                  m_dir, file);
        // Not fatal, since this method returns a value: after a failure the caller gets whatever
        // was parsed, perhaps nothing, and must check the size or compare the whole vector.
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::vector<int> registers;
        // Picks lines such as "[0]: 210" out of mbpoll's banner; the second group is the value.
        const std::regex value(R"(\[(\d)\]:\s+(-?\d+))");
        for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), value);
             it != std::sregex_iterator(); ++it)
            registers.push_back(std::stoi((*it)[2]));
        return registers;
    }
};

// Register value in tenths as velqorctl prints it, with a zero decimal dropped: 215 gives "21.5",
// 210 gives "21.0" and then "21".
std::string Tenths(int registerValue) {
    const std::string text =
        std::to_string(registerValue / 10) + "." + std::to_string(std::abs(registerValue % 10));
    return text.ends_with(".0") ? text.substr(0, text.size() - 2) : text;
}

TEST_F(CliReadingsTest, watchPrintsWhatAnIndependentClientReadsDecodedAndLogsIt) {
    sim::SimOptions options;
    options.modules = 3;
    options.modbus = true;
    options.trueValues = {{0, {21.5, 40.0}}, {1, {18.0, 63.2}}, {2, {20.0, 50.0}}};
    // The index counts from 0, so this is the third module; its refusal must neither stop the
    // other two from being read nor go missing from the log.
    options.modbusBehaviours = {{2, sim::ModbusBehaviour::Refuse}};
    startSim(options);
    const std::string csv = m_dir.file("log.csv");
    const ToolRun watch = run({"watch", macOf(0), macOf(1), macOf(2), "--count", "2", "--interval",
                               "0.2", "--timeout", "0.2", "--csv", csv});
    EXPECT_EQ(watch.exitCode, 1) << watch.err; // module 3 refuses
    EXPECT_NE(watch.err.find("3 modules watched: 2 answered, 1 did not"), std::string::npos)
        << watch.err;
    const std::string log = ReadFile(csv);
    for (size_t index : {0u, 1u}) {
        SCOPED_TRACE(index);
        const std::vector<int> registers = mbpoll(index);
        ASSERT_EQ(registers.size(), 2u);
        const std::string temperature = Tenths(registers[0]) + " \u00B0C";
        const std::string humidity = Tenths(registers[1]) + " %RH";
        const std::regex line(macOf(index) + "  " + ipOf(index) + " +" + temperature + " +" +
                              humidity + " +answers\n");
        // Two matches, one for each sample of --count 2. The spaces in the pattern take a plus
        // because the columns are padded.
        EXPECT_EQ(std::distance(std::sregex_iterator(watch.out.begin(), watch.out.end(), line),
                                std::sregex_iterator()),
                  2)
            << watch.out;
        // A log row carries the bare numbers without units, with the Modbus address as third
        // column, and ends in CRLF.
        const std::string row = macOf(index) + "," + ipOf(index) + "," +
                                std::to_string(module(index).params.modbusAddress) + "," +
                                Tenths(registers[0]) + "," + Tenths(registers[1]) + ",answers\r\n";
        EXPECT_NE(log.find(row), std::string::npos) << log;
    }
    // A refused module still gets its row: address 3, then two empty value columns, so the outcome
    // stays in the same column as for modules that answer.
    EXPECT_NE(log.find("," + ipOf(2) + ",3,,,refused\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("# temperature: holding register 0; int16; scale 0.1"), std::string::npos);
}

TEST_F(CliReadingsTest, watchOnATerminalDrawsATableAndCtrlCEndsItWithTheLogComplete) {
    sim::SimOptions options;
    options.modules = 2;
    options.modbus = true;
    options.trueValues = {{0, {21.5, 40.0}}, {1, {18.0, 63.2}}};
    startSim(options);
    const std::string tty = m_dir.file("tty");
    // script runs the command on a pseudo-terminal, which is what makes watch draw a table
    // although the test's own output goes to a file; -e hands back the command's exit code.
    const ToolRun table = Shell("script -qec " +
                                    Quoted(CommandLine(withTimeout({"watch", macOf(0), "--count",
                                                                    "2", "--interval", "0.2"}))) +
                                    " /dev/null >" + tty + " </dev/null",
                                m_dir, tty);
    EXPECT_EQ(table.exitCode, 0) << table.err;
    EXPECT_NE(table.out.find("TEMPERATURE"), std::string::npos) << table.out;
    // This escape sequence moves the cursor up two lines, so the second sample overwrites the
    // first.
    EXPECT_NE(table.out.find("\x1b[2A"), std::string::npos) << table.out; // drawn again in place
    EXPECT_NE(table.out.find("21 \u00B0C"), std::string::npos) << table.out;

    // Interrupted once samples are logged: the log ends with whole rows.
    const std::string csv = m_dir.file("log.csv");
    // Runs watch in the background and looks for a logged answer up to 200 times, 0.05 s apart, so
    // about 10 s at most, before sending SIGINT. Signalling without that wait could end the run
    // before a row exists. The final wait makes watch's exit code the subshell's.
    const ToolRun stopped =
        Shell("(" +
                  CommandLine(withTimeout(
                      {"watch", macOf(0), macOf(1), "--interval", "0.2", "--csv", csv})) +
                  " >/dev/null & pid=$!; for i in $(seq 200); do grep -q answers " + Quoted(csv) +
                  " 2>/dev/null && break; sleep 0.05; done; kill -INT $pid; wait $pid)",
              m_dir, "");
    // Without --count an interrupt is the normal way to end a watch, so it exits 0.
    EXPECT_EQ(stopped.exitCode, 0) << stopped.err;
    EXPECT_NE(stopped.err.find("2 modules watched: 2 answered, 0 did not (interrupted)"),
              std::string::npos)
        << stopped.err << ReadFile(csv);
    const std::string log = ReadFile(csv);
    // The row's last column and its CRLF must both be there; a row cut short by the signal would
    // fail this.
    EXPECT_TRUE(log.ends_with(",answers\r\n")) << log;
    EXPECT_NE(log.find(macOf(1) + "," + ipOf(1)), std::string::npos) << log;
}

TEST_F(CliReadingsTest, watchReadsWhereAProfileSaysAndRefusesBadArguments) {
    sim::SimOptions options;
    options.modules = 1;
    options.modbus = true;
    options.trueValues = {{0, {22.0, 48.0}}};
    startSim(options);
    // Input registers, humidity first read as a count of permille with an offset.
    const std::string profile = write("p.json", R"({"format": 1, "name": "input",
        "temperature": {"function": "input", "register": 0, "type": "int16", "scale": 0.1, "unit": "C"},
        "humidity": {"function": "input", "register": 1, "type": "uint16", "scale": 1, "offset": -80, "unit": "x"}})");
    const ToolRun json = run({"watch", macOf(0), "--count", "1", "--json", "--profile", profile});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    // The true 22.0 less the module's 0.5 calibration is register 215, and 215 x 0.1 gives 21.5.
    // Humidity 48.0 is register 480, and 480 x 1 - 80 gives 400, which shows that the offset is
    // added after scaling.
    EXPECT_NE(json.out.find("\"temperature\":21.5,\"temperatureUnit\":\"C\",\"humidity\":400"),
              std::string::npos)
        << json.out;

    // The temperature object is present but empty, so the message has to name the missing key by
    // its path.
    const std::string bad = write("bad.json", R"({"format": 1, "temperature": {}})");
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // Every case must end with exit code 2, the code for bad arguments, and not 1, which a module
    // that fails to answer gives.
    const Case cases[] = {
        {{"watch"}, "watch needs the MACs of the modules, or --all"},
        {{"watch", "--all", macOf(0)}, "watch takes MACs or --all, not both"},
        {{"watch", macOf(0), "--interval", "0.1"}, "--interval: from 0.2 to 60 seconds"},
        {{"watch", macOf(0), "--profile", bad}, "temperature.function: missing"},
        {{"watch", macOf(0), "--hourly"}, "--hourly splits the --csv log"},
        {{"calibrate", macOf(0)}, "calibrate needs --temp-reference X"},
        {{"calibrate", macOf(0), "--temp-reference", "x"}, "is not a decimal number"},
    };
    for (const Case& c : cases) {
        const ToolRun refused = run(c.args);
        EXPECT_EQ(refused.exitCode, 2) << c.says;
        EXPECT_NE(refused.err.find(c.says), std::string::npos) << refused.err;
    }
}

TEST_F(CliReadingsTest, calibrateBringsTheReadingToTheReferenceAndAnIndependentClientAgrees) {
    sim::SimOptions options;
    options.modules = 2;
    options.modbus = true;
    options.trueValues = {{0, {21.5, 40.0}}};
    options.sensorFaults = {{1, sim::SensorFault::Stuck}};
    startSim(options);
    const ToolRun calibrated =
        run({"calibrate", macOf(0), "--temp-reference", "23.4", "--hum-reference", "42.5",
             "--samples", "3", "--interval", "0.2"});
    ASSERT_EQ(calibrated.exitCode, 0) << calibrated.err << calibrated.out;
    // 21.5 - 0.5 read, 23.4 wanted: -0.5 + 23.4 - 21.0.
    EXPECT_NE(calibrated.out.find("temperature: mean 21 \u00B0C, spread 0 \u00B0C; reference "
                                  "23.4 \u00B0C; calibration -0.5 -> 1.9"),
              std::string::npos)
        << calibrated.out;
    EXPECT_NE(calibrated.out.find("humidity: now 42.5 %RH (spread 0 %RH), agrees with the "
                                  "reference within 1 %RH"),
              std::string::npos)
        << calibrated.out;
    // The simulator's own parameters prove that the values were written to the module and not just
    // printed: 1.9 for temperature, and 42.5 - 40.0 = 2.5 for humidity.
    EXPECT_FLOAT_EQ(module(0).params.tempCalib, 1.9f);
    EXPECT_FLOAT_EQ(module(0).params.humCalib, 2.5f);
    // 21.5 + 1.9 = 23.4 and 40.0 + 2.5 = 42.5, in tenths 234 and 425, so both readings now equal
    // their references.
    EXPECT_EQ(mbpoll(0), (std::vector<int>{234, 425}));

    // A stuck sensor takes the value but its reading does not move.
    const ToolRun stuck = run({"calibrate", macOf(1), "--temp-reference", "30", "--samples", "2",
                               "--interval", "0.2", "--json"});
    // The write succeeds, but the reading taken afterwards is still away from 30, and that alone
    // must fail the run.
    EXPECT_EQ(stuck.exitCode, 1) << stuck.err;
    EXPECT_NE(stuck.out.find("\"agrees\": false"), std::string::npos) << stuck.out;
    // The module started at -0.5, so a different value shows that the new calibration was stored
    // and stays in place after the disagreement.
    EXPECT_NE(module(1).params.tempCalib, -0.5f);
}

} // namespace
} // namespace velqor::cli
