// velqorctl modbus-check against the simulator's Modbus-TCP servers: one table
// of outcomes, the arguments that send nothing, and an independent client
// (mbpoll) that reads what velqorctl reads.

#include "CliRun.h"

#include "JsonDocument.h"
#include "ModbusServer.h"

#include "TextParsers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace velqor::cli {
namespace {

using formats::Json;

// Each test starts its own simulator with startSim, and the helpers below ask that simulator, so
// they can be called only after it.
class CliModbusCheckTest : public CliTest {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no simulator is started
        // and no command is run outside a private namespace.
        ASSERT_TRUE(InPrivateNetworkNamespace()) << "refusing to change this network namespace";
    }
    std::string macOf(size_t index) const { return MacDashedText(module(index).mac); }
    std::string ipOf(size_t index) const { return FormatDottedQuad(module(index).address); }
    // Counts what reached the simulator's Modbus servers, so a test can show that nothing was
    // sent. It needs a simulator started with options.modbus set.
    uint64_t connections() const { return m_sim->modbus()->stats().connections; }
};

// One run covers six outcomes, first as text and then as JSON with the same arguments, so both
// forms are held against the same rows.
TEST_F(CliModbusCheckTest, EachModuleIsReportedAsItAnswersWithTheExitCodeOfTheWorst) {
    sim::SimOptions options;
    options.modules = 6;
    options.modbus = true;
    // The keys count from 0, while the comments in this test that name a module 5 and a module 6
    // count from 1: they mean indexes 4 and 5. Index 0 has no entry and answers normally.
    options.modbusBehaviours = {{1, sim::ModbusBehaviour::Exception},
                                {2, sim::ModbusBehaviour::Refuse},
                                {3, sim::ModbusBehaviour::Silent},
                                {5, sim::ModbusBehaviour::WrongUnit}};
    // Comes back twice: as "illegal data address (2)" in the text and as the number 2 in the
    // JSON's exception field.
    options.modbusExceptionCode = 2;
    startSim(options);
    // Module 5 becomes a TCP client: it listens on nothing from then on.
    ASSERT_EQ(run({"net", "set", macOf(4), "--work-mode", "client"}).exitCode, 0);

    // What is expected for one target: outcome is the name in the JSON, words a piece of the text
    // line. The rows are in the order of the arguments, and so of the output, which lets row i be
    // compared with line i and modules[i].
    struct Row {
        size_t module;
        std::string outcome;
        std::string words;
    };
    const std::vector<Row> rows = {
        {0, "answers", "answers in "},
        {1, "exception", ": illegal data address (2)"},
        {2, "refused", ": nothing listens at port 502"},
        {3, "noAnswer", "no answer: connected, but no whole answer came in"},
        {4, "clientMode", "not checked: its work mode is TCP client, so it listens on nothing"},
        {5, "wrongAnswer", "wrong answer in "},
    };
    // The server of module 6 answers any unit id with its own: asked for
    // another, by address, its answer is for the wrong unit.
    std::vector<std::string> args = {"modbus-check", "--timeout", "0.3", "--unit", "200"};
    // Only index 5 is named by address, so --unit 200 applies to it alone. Modules named by MAC
    // are asked with their own unit id, as the JSON check of index 0 confirms.
    for (const Row& row : rows)
        args.push_back(row.module == 5 ? ipOf(5) : macOf(row.module));

    const ToolRun text = run(args);
    EXPECT_EQ(text.exitCode, 1) << text.err;
    std::vector<std::string> lines;
    // Takes only text that a newline ends: "a\nb\n" gives "a" and "b", then the search from
    // position 4 finds nothing and the loop stops.
    for (size_t at = 0, end; (end = text.out.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.out.substr(at, end - at));
    ASSERT_EQ(lines.size(), rows.size()) << text.out;
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].outcome);
        // A target given by address has no known MAC, so its line starts with a dash instead. In
        // the JSON the same gap is a null.
        EXPECT_EQ(lines[i].rfind(rows[i].module == 5 ? "-  " : macOf(rows[i].module), 0), 0u)
            << lines[i];
        EXPECT_NE(lines[i].find(rows[i].words), std::string::npos) << lines[i];
    }
    EXPECT_NE(lines[5].find("unit id " + std::to_string(module(5).params.modbusAddress) +
                            " answered instead of 200"),
              std::string::npos)
        << lines[5];
    // An exception counts as an answer, so indexes 0 and 1 make the 2 and the other four the 4.
    // This summary goes to stderr, which keeps stdout at one line for each target.
    EXPECT_NE(text.err.find("6 modules checked: 2 answer, 4 do not"), std::string::npos)
        << text.err;

    args.push_back("--json");
    const ToolRun json = run(args);
    EXPECT_EQ(json.exitCode, 1) << json.err;
    const Json doc = formats::ParseJson(json.out, "output");
    EXPECT_EQ(doc["format"], 1);
    EXPECT_EQ(doc["answering"], 2);
    EXPECT_EQ(doc["notAnswering"], 4);
    ASSERT_EQ(doc["modules"].size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const Json& m = doc["modules"][i];
        SCOPED_TRACE(rows[i].outcome);
        EXPECT_EQ(m["outcome"], rows[i].outcome);
        EXPECT_EQ(m["mac"], rows[i].module == 5 ? Json(nullptr) : Json(macOf(rows[i].module)));
        // True for the first two rows only, the normal answer and the exception.
        EXPECT_EQ(m["answers"], i < 2);
    }
    const Json& answers = doc["modules"][0];
    EXPECT_EQ(answers["ip"], ipOf(0));
    EXPECT_EQ(answers["port"], 502);
    EXPECT_EQ(answers["unit"], module(0).params.modbusAddress);
    // No --count was given, so a single register is read.
    EXPECT_EQ(answers["values"].size(), 1u);
    EXPECT_EQ(doc["modules"][1]["exception"], 2);
    EXPECT_EQ(doc["modules"][2]["errno"], ECONNREFUSED);
    // The silent server accepts the connection and sends nothing, so the check lasts the whole
    // timeout: 0.3 s is 300 ms.
    EXPECT_GE(doc["modules"][3]["ms"].get<double>(), 300.0);
    EXPECT_EQ(doc["modules"][5]["wrongField"], "unit");
}

TEST_F(CliModbusCheckTest, AModuleThatAnswersExitsZeroByMacByAddressAndFromASearch) {
    sim::SimOptions options;
    options.modules = 3;
    options.modbus = true;
    options.modbusBehaviours = {{2, sim::ModbusBehaviour::Exception}};
    startSim(options);
    // A target given by address needs --unit, so the test takes the module's real unit id from the
    // simulator.
    const std::string unit = std::to_string(module(1).params.modbusAddress);

    // Two registers from 0 on are printed as the range 0-1; the single one read by address below
    // is printed as plain 0.
    const ToolRun byMac = run({"modbus-check", macOf(0), "--register", "0", "--count", "2"});
    EXPECT_EQ(byMac.exitCode, 0) << byMac.err;
    EXPECT_NE(byMac.out.find("holding registers 0-1 = "), std::string::npos) << byMac.out;

    const ToolRun byAddress = run({"modbus-check", ipOf(1) + ":502", "--unit", unit, "--input"});
    EXPECT_EQ(byAddress.exitCode, 0) << byAddress.err;
    EXPECT_EQ(byAddress.out.rfind("-  ", 0), 0u) << byAddress.out;
    EXPECT_NE(byAddress.out.find("input register 0 = "), std::string::npos) << byAddress.out;

    // An exception still proves the server answers for the unit id.
    const ToolRun all = run({"modbus-check", "--all", "--json"});
    EXPECT_EQ(all.exitCode, 0) << all.err;
    const Json doc = formats::ParseJson(all.out, "output");
    ASSERT_EQ(doc["modules"].size(), 3u);
    EXPECT_EQ(doc["modules"][2]["outcome"], "exception");
    EXPECT_EQ(doc["answering"], 3);
}

// The check is given only the MAC, so the address, port and unit id it prints must come from the
// module's settings as they are after the two writes.
TEST_F(CliModbusCheckTest, TheCheckFollowsANewAddressPortAndUnitId) {
    sim::SimOptions options;
    options.modules = 1;
    options.modbus = true;
    startSim(options);
    ASSERT_EQ(run({"net", "set", macOf(0), "--ip", "10.7.0.5", "--mask", "255.255.0.0", "--gateway",
                   "10.7.0.1", "--modbus-tcp", "1502,0.0.0.0,0"})
                  .exitCode,
              0);
    ASSERT_EQ(run({"device", "set", macOf(0), "--modbus-address", "42"}).exitCode, 0);
    const ToolRun r = run({"modbus-check", macOf(0)});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("10.7.0.5:1502"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("unit 42"), std::string::npos) << r.out;
}

TEST_F(CliModbusCheckTest, BadArgumentsExitTwoAndSendNothing) {
    sim::SimOptions options;
    options.modules = 1;
    options.modbus = true;
    startSim(options);
    const std::string ip = ipOf(0);
    // The limits lie just inside these values. A Modbus read takes 1 to 125 registers, so 0 and
    // 126 are both refused, and two registers from 65535 on would need a register 65536, which
    // does not exist.
    const std::vector<std::vector<std::string>> bad = {
        {"modbus-check"},
        {"modbus-check", ip},                          // no --unit
        {"modbus-check", ip, "--unit", "256"},         // out of range
        {"modbus-check", ip + ":0", "--unit", "1"},    // no port 0
        {"modbus-check", ip + ":+502", "--unit", "1"}, // digits only
        {"modbus-check", ip + ": 502", "--unit", "1"},
        {"modbus-check", "0.0.0.0", "--unit", "1"}, // this computer, not a server's address
        {"modbus-check", "0.0.0.0:502", "--unit", "1"},
        {"modbus-check", ip + ":70000", "--unit", "1"}, // past 65535
        {"modbus-check", ip, "--unit", "1", "--count", "0"},
        {"modbus-check", ip, "--unit", "1", "--count", "126"},
        {"modbus-check", ip, "--unit", "1", "--register", "65535", "--count", "2"},
        {"modbus-check", ip, "--unit", "1", "--timeout", "0"},
        {"modbus-check", "--all", ip, "--unit", "1"},
        {"modbus-check", macOf(0), "--unit", "1"}, // a MAC's unit id is its own
        {"modbus-check", "not-a-target"},
    };
    // Exit code 2 marks a usage error, apart from the 1 of a check that ran and found a module not
    // answering. The message goes to stderr, and stdout stays empty even for a script that reads
    // it.
    for (const auto& args : bad) {
        const ToolRun r = run(args);
        EXPECT_EQ(r.exitCode, 2) << args.back() << ": " << r.err;
        EXPECT_NE(r.err.find("velqorctl: error: "), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    // The server at this address is running, so an attempt to check it would have been counted.
    EXPECT_EQ(connections(), 0u);
    EXPECT_EQ(m_sim->snapshot().at(0).params.modbusAddress, module(0).params.modbusAddress);
}

// A module whose record says 127.0.0.1 has a server answering there: the
// simulator's, on this computer. It is not checked at that address.
TEST_F(CliModbusCheckTest, AModuleAtAnAddressNoModuleCanHaveIsNotCheckedThere) {
    sim::SimOptions options;
    options.modules = 1;
    options.modbus = true;
    options.factoryAddress = ParseStrictDottedQuad("127.0.0.1");
    startSim(options);
    const std::string words = "not checked: the module's address 127.0.0.1 is not one a module "
                              "can have";
    // Three ways to reach the module: by its MAC, through a search, and as part of a report. Each
    // must refuse the address by itself.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"modbus-check", macOf(0)},
          std::vector<std::string>{"modbus-check", "--all", "--json"},
          std::vector<std::string>{"report", macOf(0), "--json"}}) {
        SCOPED_TRACE(args[1]);
        const ToolRun r = run(args);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        // Searched in the raw output, so the JSON forms must carry the same sentence as the text.
        EXPECT_NE(r.out.find(words), std::string::npos) << r.out;
        if (args.back() == "--json") {
            const Json doc = formats::ParseJson(r.out, "output");
            const Json& m = doc["modules"].at(0);
            // A report nests the result of the check under modbusCheck, while modbus-check puts it
            // in the module's own object.
            const Json& outcome = args[0] == "report" ? m["modbusCheck"]["outcome"] : m["outcome"];
            EXPECT_EQ(outcome, "unusableAddress");
        }
    }
    // Counted over all three runs, since they share one simulator.
    EXPECT_EQ(connections(), 0u) << "nothing connected to this computer's server";
}

TEST_F(CliModbusCheckTest, MbpollReadsTheSameRegistersFromTheSameServer) {
    sim::SimOptions options;
    options.modules = 1;
    options.modbus = true;
    startSim(options);
    const std::string unit = std::to_string(module(0).params.modbusAddress);
    // Asks for the same two holding registers that mbpoll reads below, starting at the default
    // register, 0.
    const ToolRun ours = run({"modbus-check", macOf(0), "--count", "2", "--json"});
    ASSERT_EQ(ours.exitCode, 0) << ours.err;
    const Json values = formats::ParseJson(ours.out, "output")["modules"][0]["values"];
    ASSERT_EQ(values.size(), 2u);

    // Holding registers 0 and 1, once, as signed decimal (mbpoll counts from 1 unless -0).
    const ToolRun theirs = Shell("mbpoll -m tcp -a " + unit + " -r 0 -0 -c 2 -t 4 -1 -p 502 " +
                                     ipOf(0) + " >" + m_dir.file("mbpoll"),
                                 m_dir, m_dir.file("mbpoll"));
    ASSERT_EQ(theirs.exitCode, 0) << theirs.err;
    const std::string& out = theirs.out;
    // The readings move slowly (minutes); both reads fall within a second.
    const int16_t temperature = static_cast<int16_t>(values[0].get<int>());
    // The JSON holds the raw 16-bit value and mbpoll prints it signed, hence the cast above: a raw
    // 65531 has to be looked for as -5.
    EXPECT_NE(out.find("[0]: \t" + std::to_string(temperature)), std::string::npos)
        << out << " against " << temperature;
    EXPECT_NE(out.find("[1]: \t" + std::to_string(values[1].get<int>())), std::string::npos)
        << out << " against " << values[1];
}

} // namespace
} // namespace velqor::cli
