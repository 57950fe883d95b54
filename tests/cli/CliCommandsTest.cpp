// velqorctl run as a user runs it, against simulated modules over real sockets.
// Every case runs in its own network namespace (ctest does that).

#include "CliRun.h"
#include "JsonFile.h"
#include "RecordJson.h"

#include "KernelLimits.h"
#include "Mac.h"
#include "TextParsers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace velqor::cli {
namespace {

using namespace std::chrono_literals;

using CliCommandsTest = CliTest;

// startSim runs here with three modules, and entry i of the answer must be module i. The loop
// therefore checks the sorting as well as the contents: a list in any other order fails on the
// first field compared.
TEST_F(CliCommandsTest, SearchListsEachModuleOnceSortedByAddress) {
    sim::SimOptions options;
    options.copies = 2; // every reply twice: still one entry per module
    startSim(options);
    const ToolRun r = run({"--interface", "lo", "search", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The whole of stdout is parsed as one document, so a stray word printed beside the JSON would
    // fail here. Messages for people have to stay on stderr.
    const Json document = Json::parse(r.out);
    EXPECT_EQ(document["format"], 1);
    const Json& list = document["modules"];
    ASSERT_EQ(list.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const sim::SimModule m = module(i);
        EXPECT_EQ(list[i]["mac"], MacDashedText(m.mac));
        EXPECT_EQ(list[i]["ip"], FormatDottedQuad(m.address));
        EXPECT_EQ(list[i]["name"], m.name);
        EXPECT_EQ(list[i]["firmware"], m.firmwareVersion);
        EXPECT_EQ(list[i]["adapters"], Json::array({"lo"}));
        EXPECT_EQ(list[i]["sharedMac"], false);
    }
    EXPECT_LT(list[0]["ip"].get<std::string>(), list[1]["ip"].get<std::string>());
    // Three modules heard by every round: four rounds leave a missed one unlikely.
    EXPECT_EQ(document["rounds"], 4);
}

// The round trip has three steps: save module 0's record to a file, change several fields, then
// write the file back. The MAC is typed with colons for the change and with no separators for the
// restore, so both spellings must reach the same module.
TEST_F(CliCommandsTest, NetworkBackupChangeAndRestoreIsBitExact) {
    startSim();
    // A copy taken before any write. Both the check of the untouched fields and the final byte
    // comparison are made against it, so it must stay ahead of the first set.
    const NetParamRecord original = module(0).record;
    const ToolRun backup =
        run({"net", "get", kFirstText, "--json", "--output", m_dir.file("m.json")});
    // Asserted rather than expected, because the restore further down feeds on this file. Without
    // a good backup the later failures would say nothing about the restore.
    ASSERT_EQ(backup.exitCode, 0) << backup.err;
    // Byte for byte the file the window saves for this record.
    EXPECT_EQ(ReadFile(m_dir.file("m.json")), formats::NetRecordFileText(kFirst, original));

    const ToolRun change = run({"net", "set", "02:00:00:00:00:01", "--ip", "192.168.0.123",
                                "--modbus-tcp", "503,plc-7,1502", "--work-mode", "client"});
    ASSERT_EQ(change.exitCode, 0) << change.err;
    EXPECT_NE(change.err.find("network parameters written"), std::string::npos) << change.err;
    const NetParamRecord changed = module(0).record;
    EXPECT_EQ(changed.staticIp(), 0xC0A8007Bu); // 192.168.0.123
    EXPECT_EQ(changed.workMode(), WORK_MODE_CLIENT);
    // The option's three parts land in connection 0 in the order local port, target address,
    // target port: "503,plc-7,1502" gives 503, plc-7 and 1502. Two different ports are used so
    // that swapping them would show.
    const ConnectionEntry entry = changed.connection(0);
    EXPECT_EQ(entry.localPort, 503);
    EXPECT_EQ(entry.targetPort, 1502);
    const auto text = TargetAddressText(entry);
    EXPECT_EQ(std::string(text.begin(), text.end()), "plc-7");
    // No option named these bytes, so the write has to carry them over from the record the module
    // held. The same holds for carriedB and for connection 5 below, which stands for the
    // connections that were not mentioned.
    EXPECT_TRUE(std::equal(changed.carriedA().begin(), changed.carriedA().end(),
                           original.carriedA().begin()));
    EXPECT_TRUE(std::equal(changed.carriedB().begin(), changed.carriedB().end(),
                           original.carriedB().begin()));
    EXPECT_EQ(changed.connection(5), original.connection(5));

    // Restored from standard input, as "-" names it.
    const ToolRun restore =
        runWithInput({"net", "set", "020000000001", "--from", "-"}, m_dir.file("m.json"));
    ASSERT_EQ(restore.exitCode, 0) << restore.err;
    // Raw bytes are compared instead of decoded fields, so a difference in a part of the record
    // that has no field of its own would also be caught.
    EXPECT_EQ(module(0).record.bytes, original.bytes);
    EXPECT_EQ(module(1).record, sim::DefaultModule(1).record); // the others untouched
}

// The expected parameters are the old ones with four fields replaced, and the whole store is
// compared. A field that was not given but changed anyway fails the test just as a wrong value
// does.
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
    // -0.05 has no exact binary form, unlike 25.25. The comparison is exact, so the tool must turn
    // the typed text into the same nearest float as the compiler does for this literal.
    expected.tempCalib = -0.05f;
    EXPECT_EQ(module(1).params, expected);

    const ToolRun get = run({"device", "get", mac, "--json"});
    ASSERT_EQ(get.exitCode, 0) << get.err;
    const Json json = Json::parse(get.out);
    EXPECT_EQ(json["format"], 1);
    // dump gives the number as it was written out, which pins the digits. The float nearest -0.05,
    // widened to double and printed in full, would read -0.05000000074505806; a user must get back
    // the -0.05 that was typed.
    EXPECT_EQ(json["tempUpper"].dump(), "25.25");
    EXPECT_EQ(json["tempCalibration"].dump(), "-0.05");
    // The relay is carried as text, not as a number like the limits, so it is compared with a
    // string.
    EXPECT_EQ(json["humLowerRelay"], "2");
}

TEST_F(CliCommandsTest, WhatIsPrintedIsTakenBackAndAnUnchangedWriteIsNotSent) {
    startSim();
    // A raw relay byte, as a module may hold it, printed and typed back: asked
    // about only when it would change what the module holds.
    ASSERT_EQ(run({"device", "set", kFirstText, "--temp-upper-relay", "255", "--force"}).exitCode,
              0);
    const ToolRun text = run({"device", "get", kFirstText});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    // The line break closes the searched text, so 255 has to be the entire value and not the start
    // of a longer one.
    EXPECT_NE(text.out.find("temperature upper relay    255\n"), std::string::npos) << text.out;
    const std::string file = m_dir.file("device.json");
    ASSERT_EQ(run({"device", "get", kFirstText, "--json", "--output", file}).exitCode, 0);

    // Read after the setup commands, whose own requests would otherwise be counted against the
    // cases below.
    const uint64_t before = m_sim->stats().requests;
    // A case costs one request when the tool must read the module to learn that the value is
    // already there, and none when no value was given at all. A second request in the first group
    // would be a needless write.
    const struct {
        std::vector<std::string> args;
        uint64_t requests; // sent: the reads only
        const char* said;
    } cases[] = {
        {{"device", "set", kFirstText, "--temp-upper-relay", "255"}, 1, "already holds"},
        {{"device", "set", kFirstText, "--from", file}, 1, "already holds"},
        {{"net", "set", kFirstText, "--ip", "192.168.0.101"}, 1, "already holds"},
        {{"net", "set", kFirstText}, 0, "no --from file and no option given"},
        {{"device", "set", kFirstText}, 0, "no --from file and no option given"},
    };
    // The simulator's counter keeps running across cases, so the expected total grows with it:
    // before + 1, + 2, + 3, and then it stays at + 3 for the two cases that ask for nothing.
    uint64_t expected = before;
    for (const auto& c : cases) {
        const ToolRun r = run(c.args);
        // Having nothing to change is a success with a message, so a script can repeat the same
        // set command without handling an error.
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find("nothing to change"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        expected += c.requests;
        EXPECT_EQ(m_sim->stats().requests, expected) << c.args.back();
    }
}

// Each case fails for its own reason: the text of an address, a port list with too few parts or
// too long a target, an unknown word, a missing file, an unknown command or an adapter that does
// not exist. All of them must end as usage errors before a datagram leaves.
TEST_F(CliCommandsTest, BadValuesExitWithTwoAndSendNothing) {
    startSim();
    const std::vector<std::vector<std::string>> cases = {
        {"net", "set", kFirstText, "--ip", "1.2.3.300"},
        {"net", "set", kFirstText, "--gateway", "192.168.0.1.5"},
        {"net", "set", kFirstText, "--modbus-tcp", "502,plc"},
        {"net", "set", kFirstText, "--modbus-tcp", "502,012345678901234567890123456789,502"},
        {"net", "set", kFirstText, "--ip-mode", "auto"},
        {"net", "set", kFirstText, "--work-mode", "master"},
        {"device", "set", kFirstText, "--temp-upper", "12abc"},
        {"device", "set", kFirstText, "--hum-upper-relay", "two"},
        {"net", "set", kFirstText, "--from", "/nonexistent.json"},
        {"frobnicate"},
        {"--interface", "nosuch0", "search"},
        // One name that matches beside one that does not: still refused.
        {"--interface", "lo", "--interface", "nosuch0", "search"},
        {"--interface", "nosuch0", "--interface", "lo", "net", "get", kFirstText},
    };
    for (const auto& args : cases) {
        const ToolRun r = run(args);
        EXPECT_EQ(r.exitCode, 2) << args.back() << ": " << r.err;
        EXPECT_FALSE(r.err.empty()) << args.back();
        // The adapter cases are recognised by their first word. The message must name nosuch0
        // whether it was typed first or second, so one good adapter must not hide a bad one.
        if (args.front() == "--interface") {
            EXPECT_NE(r.err.find("--interface nosuch0: no IPv4 address is up on this adapter"),
                      std::string::npos)
                << r.err;
        }
    }
    // One check after the loop covers every case, since the counter is never reset: a single
    // datagram from any of them would leave it above zero.
    EXPECT_EQ(m_sim->stats().requests, 0u);
    EXPECT_EQ(module(0), sim::DefaultModule(0));
}

// These values are well-formed numbers, or nan and inf, which number parsers commonly accept, so
// the refusal has to come from a range check. The message must name the option, because a command
// line may hold several numbers.
TEST_F(CliCommandsTest, NumbersOutOfRangeExitWithTwoNamingTheOption) {
    startSim();
    const struct {
        std::vector<std::string> args;
        const char* named;
    } cases[] = {
        // A float's range ends near 3.4e38: beyond it a module would be sent infinity.
        {{"device", "set", kFirstText, "--temp-upper", "1000000000000000000000000000000000000000"},
         "--temp-upper"},
        {{"device", "set", kFirstText, "--hum-calibration",
          "-999999999999999999999999999999999999999"},
         "--hum-calibration"},
        {{"device", "set", kFirstText, "--temp-lower", "nan"}, "--temp-lower"},
        {{"device", "set", kFirstText, "--modbus-address", "256"}, "--modbus-address"},
        {{"device", "set", kFirstText, "--hum-upper-relay", "256"}, "--hum-upper-relay"},
        {{"net", "set", kFirstText, "--max-connections", "256"}, "--max-connections"},
        {{"net", "set", kFirstText, "--modbus-tcp", "70000,plc,502"}, "--modbus-tcp"},
        {{"net", "set", kFirstText, "--modbus-tcp", "502,plc,-1"}, "--modbus-tcp"},
        // Waits must end, and not overflow a clock.
        {{"search", "--reply-timeout", "nan"}, "--reply-timeout"},
        {{"search", "--reply-timeout", "0"}, "--reply-timeout"},
        {{"search", "--timeout", "1e300"}, "--timeout"},
        {{"search", "--timeout", "86400.5"}, "--timeout"},
        {{"net", "get", kFirstText, "--reply-timeout", "inf"}, "--reply-timeout"},
        {{"reset", kFirstText, "--confirm-timeout", "1e300"}, "--confirm-timeout"},
        {{"monitor", "--duration", "nan"}, "--duration"},
        {{"monitor", "--count", "0"}, "--count"},
        {{"search", "--rounds", "0"}, "--rounds"},
        {{"--retries", "101", "search"}, "--retries"},
    };
    // The name check also rejects an empty stderr. The check for a single line would not: with no
    // text, both the failed find and size() - 1 are npos and compare equal.
    for (const auto& c : cases) {
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args.back() << ": " << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        // One line, in words a shell user reads: no range of 309 digits.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_LT(r.err.size(), 200u) << r.err;
    }
    EXPECT_EQ(m_sim->stats().requests, 0u);
    EXPECT_EQ(module(0), sim::DefaultModule(0));
}

// The table goes from wrong types and unknown keys to hostile nesting and numbers too large to
// hold. Each message must give the path to the bad value, such as modules[1].net.gatway, since a
// plan may describe many modules.
TEST_F(CliCommandsTest, BadFilesExitWithTwoNamingTheFileAndSendNothing) {
    startSim();
    // A hundred thousand levels would exhaust the stack of a parser that recursed through them
    // all. The depth limit has to stop the reading early, for arrays here and for objects in the
    // string built next.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    std::string nested;
    for (int i = 0; i < 100000; ++i)
        nested += "{\"a\":";
    nested += "1" + std::string(100000, '}');
    ::mkdir(m_dir.file("folder").c_str(), 0700);
    // The start of a plan entry, left open on purpose: each case appends its own part and the
    // closing brackets. Using it twice in one plan makes the duplicate MAC case.
    const std::string m = "{\"mac\": \"" + kFirstText + "\", ";
    // Numbers are refused at two stages. 1e400 does not fit a double, so reading the JSON already
    // fails with an overflow. 1e300 fits a double but not a float, so it is the field's range that
    // refuses it; 3.5e38 lies just above that limit of about 3.4e38.
    const struct {
        const char* command; // net, device or apply
        std::string content;
        const char* problem;
    } cases[] = {
        {"net", R"({"mac": 5})", "mac: expected a MAC text"},
        {"net", R"({"mac": null})", "mac: expected a MAC text"},
        {"net", R"({"staticIp": "10.0.0.1", "gatway": "10.0.0.254"})",
         "gatway: unknown key (did you mean 'gateway'?)"},
        {"net", R"({"connections": [5]})", "connections[0]: expected an object"},
        {"net", R"({"format": 2})", "format: 2 is newer"},
        // Quoted whole: a zero byte neither cuts the message nor hides what follows.
        {"net", R"({"ipMode": "static\u0000junk"})",
         "ipMode: 'static\\x00junk' is not static or dhcp"},
        {"net", "[" + deep + "]", "deeper than 32 levels"},
        {"net", "{\"staticIp\": ", "is not valid JSON"},
        {"device", R"({"tempUpper": 1e400})", "number overflow"},
        {"device", R"({"tempUpper": 1e300})", "tempUpper: 1e+300 is outside"},
        {"device", R"({"humUpper": 3.5e38})", "humUpper"},
        {"device", R"({"tempLower": -1e39})", "tempLower"},
        {"apply", R"({"modules": [{"mac": "02-00-00-00-00-01", "net": {"gateway": 1e400}}]})",
         "number overflow"},
        {"apply", "{\"modules\": [" + m + "\"net\": " + nested + "}]}", "deeper than 32 levels"},
        {"apply",
         "{\"modules\": [" + m +
             "\"device\": {}}, {\"mac\": \"02-00-00-00-00-02\", \"net\": "
             "{\"gatway\": \"1.2.3.4\"}}]}",
         "modules[1].net.gatway: unknown key"},
        {"apply", "{\"modules\": [" + m + "\"net\": {\"connections\": [{}, {\"targetPrt\": 1}]}}]}",
         "modules[0].net.connections[1].targetPrt: unknown key"},
        {"apply", "{\"modules\": [" + m + "\"devise\": {}}]}", "modules[0].devise: unknown key"},
        {"apply", "{\"modules\": [" + m + "\"device\": {}}, " + m + "\"device\": {}}]}",
         "modules[1].mac: 02-00-00-00-00-01 is already planned in modules[0]"},
        {"apply", R"({"format": 1, "modules": [], "modul": 1})", "modul: unknown key"},
    };
    // The same file name is rewritten for each case. The net command also gets a valid
    // --modbus-tcp, so a bad file must stop the command even though the option alone would have
    // been enough to send a write.
    for (const auto& c : cases) {
        const std::string file = write("bad.json", c.content);
        const std::string command = c.command;
        const ToolRun r =
            command == "apply" ? run({"apply", file})
            : command == "net"
                ? run({"net", "set", kFirstText, "--from", file, "--modbus-tcp", "502,plc,502"})
                : run({"device", "set", kFirstText, "--from", file});
        EXPECT_EQ(r.exitCode, 2) << c.problem << ": " << r.err;
        EXPECT_NE(r.err.find("'" + file + "'"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.problem), std::string::npos) << r.err;
    }
    // A folder where a file belongs.
    for (const auto& args :
         {std::vector<std::string>{"net", "set", kFirstText, "--from", m_dir.file("folder")},
          std::vector<std::string>{"device", "set", kFirstText, "--from", m_dir.file("folder")},
          std::vector<std::string>{"apply", m_dir.file("folder")}}) {
        const ToolRun r = run(args);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find("is a directory"), std::string::npos) << r.err;
    }
    // Covers both loops: neither a bad file nor a folder may lead to a read of the module, because
    // the input has to be judged before the network is used.
    EXPECT_EQ(m_sim->stats().requests, 0u);
    EXPECT_EQ(module(0), sim::DefaultModule(0));
}

TEST_F(CliCommandsTest, BadMacsExitWithTwoAndAMacInUseWithThree) {
    startSim();
    // Exit code 2 means the typed MAC cannot be used at all; 3 means it is a proper MAC but the
    // network speaks against it. A set lowest bit in the first byte marks a multicast address,
    // which is why 03-00-00-00-00-09 is refused while addresses beginning with 02 are accepted.
    const struct {
        std::vector<std::string> args;
        int exitCode;
        const char* said;
    } cases[] = {
        {{"net", "get", "02-00-00-00-00"}, 2, "invalid MAC '02-00-00-00-00'"},
        {{"set-mac", kFirstText, "00-00-00-00-00-00"}, 2, "is all zero"},
        {{"set-mac", kFirstText, "ff:ff:ff:ff:ff:ff"}, 2, "is the broadcast address"},
        {{"set-mac", kFirstText, "01-00-5E-00-00-01"}, 2, "is a multicast address"},
        {{"set-mac", kFirstText, "03-00-00-00-00-09"}, 2, "is a multicast address"},
        {{"set-mac", kFirstText, "02-00-00-00-00-0G"}, 2, "invalid NEW-MAC"},
        // Heard in the search before the write: nothing is written.
        {{"set-mac", kFirstText, "02:00:00:00:00:02"}, 3, "already answers a search"},
    };
    for (const auto& c : cases) {
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.back() << ": " << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
    // The last case does send a search, so the request counter cannot prove that nothing was
    // written. The MACs the modules still hold are compared instead.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(module(i).mac, sim::DefaultMac(i));
}

// Forcing gives modules 0 and 1 the same MAC, which is the only way here to get a list where a MAC
// does not identify one module. The searches that follow must tell the two apart by address.
TEST_F(CliCommandsTest, AForcedSharedMacIsListedTwiceAndFlagged) {
    startSim();
    const std::string second = MacDashedText(sim::DefaultMac(1));
    const ToolRun forced = run({"set-mac", kFirstText, second, "--force"});
    // Written as forced, but two modules answering with one MAC is no success:
    // the failure line names both.
    EXPECT_EQ(forced.exitCode, 3) << forced.err;
    EXPECT_NE(forced.err.find("two modules answer as " + second +
                              " after the write: " + kFirstText +
                              " now at 192.168.0.101 and another module at "
                              "192.168.0.102"),
              std::string::npos)
        << forced.err;
    // Asserted because everything below depends on two modules really sharing a MAC. The forced
    // write did happen, although its exit code reported a problem.
    ASSERT_EQ(module(0).mac, sim::DefaultMac(1));

    const ToolRun json = run({"search", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    // The list is copied out of the parsed document. That document is a temporary that ends with
    // this statement, so a reference to its member would dangle.
    const Json list = Json::parse(json.out)["modules"];
    ASSERT_EQ(list.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(list[i]["ip"], FormatDottedQuad(module(i).address));
        // True for entries 0 and 1, which share the MAC, and false for entry 2. The flag belongs
        // to the entry, not to the search as a whole.
        EXPECT_EQ(list[i]["sharedMac"], i < 2) << list[i];
    }
    EXPECT_NE(json.err.find("warning: " + second + " answers from 2 addresses"), std::string::npos)
        << json.err;
    const ToolRun text = run({"search"});
    EXPECT_NE(text.out.find(second + "*"), std::string::npos) << text.out;
    // Three is the number of modules, not of distinct MACs, of which only two are left. Counting
    // by MAC would lose one of the pair.
    EXPECT_NE(text.err.find("3 modules found"), std::string::npos) << text.err;
}

// Elsewhere the global options stand before the command. Here they stand after it, between its
// words, beside its own options and even twice, and each command must still run.
TEST_F(CliCommandsTest, GlobalOptionsAreTakenWhereverTheyAreTyped) {
    startSim();
    const std::vector<std::vector<std::string>> cases = {
        {"net", "get", kFirstText, "--reply-timeout", "1"},
        {"net", "get", "--retries", "1", kFirstText},
        {"net", "get", kFirstText, "--interface", "lo", "--interface", "lo"},
        {"device", "get", kFirstText, "-v", "--json"},
        {"search", "--json", "--interface", "lo", "--rounds", "1"},
        {"device", "set", kFirstText, "--modbus-address", "9", "--retries", "0"},
    };
    for (const auto& args : cases) {
        const ToolRun r = Velqorctl(args, m_dir);
        EXPECT_EQ(r.exitCode, 0) << CommandLine(args) << ": " << r.err;
    }
    const ToolRun misspelt = run({"sarch"});
    EXPECT_EQ(misspelt.exitCode, 2);
    // Compared in full, so the suggestion has to be the only line. A usage text printed along with
    // it would fail the test.
    EXPECT_EQ(misspelt.err, "velqorctl: error: unknown command 'sarch' (did you mean 'search'?)\n");
}

TEST_F(CliCommandsTest, NoReplyExitsWithOneAfterTheRetries) {
    sim::SimOptions options;
    options.dropRatio = 1.0;
    startSim(options);
    const ToolRun r = run({"--retries", "2", "net", "get", kFirstText});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(
        r.err.find("no reply to the network parameter read of " + kFirstText + " after 3 attempts"),
        std::string::npos)
        << r.err;
    // The simulator loses the replies, not the requests, so its counter shows every attempt:
    // --retries 2 gives 1 + 2 = 3.
    EXPECT_EQ(m_sim->stats().requests, 3u); // the request and two resends
    const ToolRun once = run({"--retries", "0", "net", "get", kFirstText});
    // The line break pins the singular: "after 1 attempts" would not match. It also shows that
    // --retries 0 still sends the first request.
    EXPECT_NE(once.err.find("after 1 attempt\n"), std::string::npos) << once.err;
}

// With half the replies lost, 12 resends allow 13 attempts, so a request goes unanswered about
// once in 8192 runs. The fixed seed makes the losses the same each time, so the result does not
// vary.
TEST_F(CliCommandsTest, ResendsRecoverFromDroppedReplies) {
    sim::SimOptions options;
    options.dropRatio = 0.5;
    options.seed = 7;
    startSim(options);
    const ToolRun r = run({"--retries", "12", "device", "get", kFirstText, "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Json::parse(r.out)["modbusAddress"], module(0).params.modbusAddress);
}

TEST_F(CliCommandsTest, VerboseSaysWhyAReplyIsDropped) {
    sim::SimOptions badChecksums;
    badChecksums.badChecksumRatio = 1.0;
    sim::SimOptions truncated;
    truncated.truncate = true;
    sim::SimOptions oversize;
    oversize.oversize = true;
    // The table below keeps only a pointer into this string, so it must be a named variable that
    // outlives the loop and not a temporary.
    const std::string tooLong = "dropped: too long (" + std::to_string(sim::OVERSIZE_REPLY_SIZE) +
                                " bytes; at most " + std::to_string(MAX_DATAGRAM) + ")";
    const struct {
        sim::SimOptions faults;
        const char* why;
    } cases[] = {
        {badChecksums, "dropped: bad checksum"},
        {truncated, "dropped: too short for a search reply"},
        {oversize, tooLong.c_str()},
    };
    // Each pass needs a simulator with a different fault, so the running one is stopped at the end
    // of the pass before the next is started.
    for (const auto& c : cases) {
        startSim(c.faults);
        const ToolRun r = run({"-v", "search", "--rounds", "1", "--reply-timeout", "0.3"});
        // A search that finds nothing is still a completed search and exits with 0. A dropped
        // reply must be explained under -v, but it is no failure of the command.
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("0 modules found"), std::string::npos) << r.err;
        m_sim->stop();
    }
}

// The module does answer here, and its answer is a refusal. That is exit code 3, different from
// the 1 for no answer, and sending the request again would not help.
TEST_F(CliCommandsTest, ARefusedNetworkWriteExitsWithThree) {
    sim::SimOptions options;
    options.writeStatus = 0;
    startSim(options);
    const ToolRun r = run({"net", "set", kFirstText, "--ip", "192.168.0.9"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.err.find("status 0"), std::string::npos) << r.err;
    EXPECT_EQ(module(0).record, sim::DefaultModule(0).record);
}

TEST_F(CliCommandsTest, ResetAndNewMacAreConfirmedBySearch) {
    startSim();
    // Moves a parameter away from its default first. Without this the comparison after the reset
    // would hold even if the reset did nothing.
    ASSERT_EQ(run({"device", "set", kFirstText, "--modbus-address", "99"}).exitCode, 0);
    const ToolRun reset = run({"reset", kFirstText});
    ASSERT_EQ(reset.exitCode, 0) << reset.err;
    EXPECT_EQ(module(0).params, sim::DefaultModule(0).params);

    const ToolRun setMac = run({"set-mac", kFirstText, "0a:1b:2c:00:00:99"});
    ASSERT_EQ(setMac.exitCode, 0) << setMac.err;
    // Confirmations go to stderr, as for every command.
    EXPECT_TRUE(setMac.out.empty()) << setMac.out;
    // The MAC was typed in lower case with colons, and the confirmation gives it back in upper
    // case with dashes, the form used in all output.
    EXPECT_NE(setMac.err.find("answers as 0A-1B-2C-00-00-99"), std::string::npos) << setMac.err;
    EXPECT_EQ(module(0).mac, (Mac{0x0A, 0x1B, 0x2C, 0x00, 0x00, 0x99}));

    // The old MAC is gone: nothing answers a reset for it.
    const ToolRun gone = run({"reset", kFirstText, "--confirm-timeout", "1"});
    // Exit code 1, as for any module that does not answer. The short --confirm-timeout only keeps
    // the wait for an answer that cannot come down to a second.
    EXPECT_EQ(gone.exitCode, 1);
    EXPECT_NE(gone.err.find("could not be confirmed"), std::string::npos) << gone.err;
}

Json FivePlan() {
    Json plan;
    for (size_t i = 0; i < 5; ++i) {
        Json item;
        item["mac"] = MacDashedText(sim::DefaultMac(i));
        item["net"]["staticIp"] = "192.168.0." + std::to_string(11 + i);
        item["device"]["modbusAddress"] = 11 + i;
        // modules starts out as null and becomes an array with the first push_back.
        plan["modules"].push_back(item);
    }
    return plan;
}

// Module 3 refuses network writes only. The plan must carry on past it: its own device part is
// still written, and so are both parts of module 4 behind it.
TEST_F(CliCommandsTest, ApplyConfiguresFiveModulesAndReportsEachPart) {
    sim::SimOptions options;
    options.modules = 5;
    options.refuseWritesFrom = {sim::DefaultMac(3)};
    startSim(options);
    const std::string plan = write("plan.json", FivePlan().dump());

    const ToolRun check = run({"apply", plan, "--check"});
    ASSERT_EQ(check.exitCode, 0) << check.err;
    // --check judges the plan by itself, so it must not even read the modules. A dry run differs
    // in this: it does read them.
    EXPECT_EQ(m_sim->stats().requests, 0u);

    const ToolRun r = run({"apply", plan});
    // One failed part makes the whole run exit with 3, though four modules succeeded. A script
    // learns from the code that something is left to do and from the lines what it is.
    EXPECT_EQ(r.exitCode, 3) << r.err;
    const std::string refusing = MacDashedText(sim::DefaultMac(3));
    EXPECT_NE(r.out.find(refusing + " FAILED: network failed: " + refusing +
                         " refused the network parameters (status 0); device written\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(kFirstText + " ok: network written; device written\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("5 modules: 4 ok, 1 failed"), std::string::npos) << r.out;
    for (size_t i = 0; i < 5; ++i) {
        const sim::SimModule m = module(i);
        // Checked for all five, including the one that refused its network part, since its device
        // part has to have arrived.
        EXPECT_EQ(m.params.modbusAddress, 11 + i);
        if (i == 3) {
            EXPECT_EQ(m.record, sim::DefaultModule(3).record);
        } else {
            EXPECT_EQ(FormatDottedQuad(m.record.staticIp()), "192.168.0." + std::to_string(11 + i));
        }
    }

    // Again, as JSON: everything is in place now but the refused part.
    const ToolRun again = run({"apply", plan, "--json"});
    // Running the same plan again is harmless: parts already in place are read and reported as
    // unchanged, which counts as ok, and only the refused part is tried and fails once more.
    EXPECT_EQ(again.exitCode, 3) << again.err;
    const Json results = Json::parse(again.out);
    EXPECT_EQ(results["format"], 1);
    EXPECT_EQ(results["summary"], Json::parse(R"({"modules": 5, "ok": 4, "failed": 1})"));
    EXPECT_EQ(results["modules"][0]["network"]["result"], "unchanged");
    EXPECT_EQ(results["modules"][3]["network"]["result"], "failed");
    EXPECT_EQ(results["modules"][3]["device"]["result"], "unchanged");
}

TEST_F(CliCommandsTest, ADryRunReadsAndShowsEachChangeAndWritesNothing) {
    startSim();
    Json plan;
    // The entries cover three outcomes. The first differs in both parts, the second asks for the
    // Modbus address 2 that the module already has, and the third names a MAC that none of the
    // three simulated modules holds. Its empty device object still counts as a planned part and so
    // is reported as not tried.
    plan["modules"] = Json::array({
        {{"mac", kFirstText},
         {"net", {{"staticIp", "192.168.0.11"}}},
         {"device", {{"modbusAddress", 11}}}},
        {{"mac", "02-00-00-00-00-02"}, {"device", {{"modbusAddress", 2}}}},
        {{"mac", "02-00-00-00-00-09"},
         {"net", {{"gateway", "192.168.0.254"}}},
         {"device", Json::object()}},
    });
    // Without resends the absent module costs a single wait, and its message says "after 1
    // attempt".
    const ToolRun r =
        run({"--retries", "0", "apply", write("plan.json", plan.dump()), "--dry-run"});
    EXPECT_EQ(r.exitCode, 1) << r.err; // one module did not answer
    EXPECT_NE(r.out.find(kFirstText + " ok: network would change; device would change\n"
                                      "    network staticIp: 192.168.0.101 -> 192.168.0.11\n"
                                      "    device modbusAddress: 1 -> 11\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("02-00-00-00-00-02 ok: device unchanged\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("02-00-00-00-00-09 FAILED: network failed: no reply to the network "
                         "parameter read of 02-00-00-00-00-09 after 1 attempt; device not tried\n"),
              std::string::npos)
        << r.out;
    // The tally separates what would change from what is already right and must add up to the
    // number of modules: 1 + 1 + 1 = 3.
    EXPECT_NE(r.out.find("3 modules: 1 would change, 1 unchanged, 1 failed; nothing written"),
              std::string::npos)
        << r.out;
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(module(i), sim::DefaultModule(i));
}

TEST_F(CliCommandsTest, ALostAcknowledgementIsSettledByTheReadBack) {
    // Four replies in ten lost, no resends: some writes are taken but never
    // acknowledged. The seed is one whose losses include such a write.
    sim::SimOptions options;
    options.modules = 8;
    options.dropRatio = 0.4;
    options.seed = 3;
    startSim(options);
    Json plan;
    for (size_t i = 0; i < 8; ++i)
        plan["modules"].push_back(
            {{"mac", MacDashedText(sim::DefaultMac(i))}, {"net", {{"gateway", "192.168.0.99"}}}});
    const ToolRun r = run({"--retries", "0", "apply", write("plan.json", plan.dump())});
    // Guards the test itself. If the seeded losses no longer hit an acknowledgement, the loop
    // below would pass without touching the case it is meant for.
    ASSERT_NE(r.out.find("acknowledgement was lost; the read-back shows the new values"),
              std::string::npos)
        << r.out;
    // What each line says is what the module holds.
    std::istringstream lines(r.out);
    size_t checked = 0;
    for (std::string line; std::getline(lines, line);) {
        for (size_t i = 0; i < 8; ++i) {
            // rfind with position 0 can match only at the start of the line. The space after the
            // MAC makes the match end with the address, and lines that start with no module's MAC
            // are passed over.
            if (line.rfind(MacDashedText(sim::DefaultMac(i)) + " ", 0) != 0)
                continue;
            ++checked;
            // Read from the simulator itself, so the tool's account is held against what the
            // module has stored and not against another reply.
            const bool taken = FormatDottedQuad(module(i).record.gateway()) == "192.168.0.99";
            // There are three kinds of line. "Written" requires the new gateway to be there, a
            // line that admits doubt may go either way and is not checked, and any other failure
            // requires the old gateway to be there still.
            if (line.find(" ok: network written") != std::string::npos) {
                EXPECT_TRUE(taken) << line;
            } else if (line.find("may or may not") == std::string::npos &&
                       line.find("not confirmed") == std::string::npos) {
                // Only a write nothing confirmed may have been taken unseen.
                EXPECT_FALSE(taken) << line;
            }
        }
    }
    // Eight matching lines for eight modules. Without this count, a report that left modules out
    // would pass simply because there was nothing to compare.
    EXPECT_EQ(checked, 8u) << r.out;
}

TEST_F(CliCommandsTest, TextFromTheModuleCannotDriveTheTerminal) {
    startSim();
    // A target address is any text the module takes: a line break and escapes included.
    const std::string hostile = "a\x1b[2J\nserver 9  1 2 x\x07";
    // The text holds no comma, because commas separate the three parts of the option. Apart from
    // that it must reach the module unchanged.
    ASSERT_EQ(run({"net", "set", kFirstText, "--modbus-tcp", "502," + hostile + ",502"}).exitCode,
              0);
    const ToolRun text = run({"net", "get", kFirstText});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out.find('\x1b'), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find('\x07'), std::string::npos) << text.out;
    // In the table, control characters appear as visible text: the line break as a backslash and
    // n, the others as \x and two hexadecimal digits. The whole value thus stays on one row.
    EXPECT_NE(text.out.find("a\\x1b[2J\\nserver 9  1 2 x\\x07\n"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("\nserver 9"), std::string::npos) << text.out; // no forged row
    // JSON keeps the text; its escaping is enough.
    const ToolRun json = run({"net", "get", kFirstText, "--json"});
    // Parsing undoes the JSON escaping, so equality with the original text shows that nothing was
    // lost or altered on the way to the module and back.
    EXPECT_EQ(Json::parse(json.out)["connections"][0]["targetAddress"], hostile);
}

TEST_F(CliCommandsTest, OutputThatCannotBeWrittenExitsWithFour) {
    startSim();
    // Kept as text for a shell rather than as an argument list, because the cases below need the
    // shell to close or redirect stdout before the tool starts.
    const std::string get = CommandLine(withTimeout({"net", "get", kFirstText, "--json"}));
    // >&- starts the tool with no stdout at all, so its write fails with a bad descriptor. Output
    // that was lost must not end with exit code 0.
    const ToolRun closed = Shell(get + " >&-", m_dir, "");
    EXPECT_EQ(closed.exitCode, 4);
    EXPECT_EQ(closed.err,
              "velqorctl: error: cannot write to standard output: Bad file descriptor\n");
    // A command that prints nothing does not mind a closed stdout.
    EXPECT_EQ(
        Shell(CommandLine(withTimeout({"net", "set", kFirstText, "--ip", "192.168.0.5"})) + " >&-",
              m_dir, "")
            .exitCode,
        0);
    // A full disk: a tiny file system of our own, filled, in a mount namespace
    // of our own (no /dev/full needed, nothing written outside the folder).
    const std::string disk = m_dir.file("disk");
    ::mkdir(disk.c_str(), 0700);
    // The filler asks for 64k on an 8k file system, so head fails once it is full; "true" keeps
    // the chain going, and head's own message is discarded because stderr is compared in full
    // below. The file "out" can still be created, but there is no room for its contents.
    const std::string script = "mount -t tmpfs -o size=8k tmpfs " + Quoted(disk) +
                               " && (head -c 64k /dev/zero >" + Quoted(disk + "/filler") +
                               " 2>/dev/null; true) && " + get + " >" + Quoted(disk + "/out");
    // The script already contains quoted paths and is quoted once more, so that sh receives it as
    // one argument. The mount exists only in the new namespace and goes away with it.
    const ToolRun full = Shell("unshare -m sh -c " + Quoted(script), m_dir, "");
    // Creating a mount namespace takes rights that the test may not have. Such a failure says
    // nothing about the tool, so the test is skipped and not failed.
    if (full.err.find("unshare") != std::string::npos ||
        full.err.find("mount") != std::string::npos)
        GTEST_SKIP() << "no mount namespace here: " << full.err;
    EXPECT_EQ(full.exitCode, 4) << full.err;
    EXPECT_EQ(full.err,
              "velqorctl: error: cannot write to standard output: No space left on device\n");
}

TEST_F(CliCommandsTest, OutputFollowsLinksWritesFifosInPlaceAndRefusesFolders) {
    startSim();
    const std::vector<std::string> get{"net", "get", kFirstText, "--json", "--output"};
    const auto withOutput = [&](const std::string& path) {
        std::vector<std::string> args = get;
        args.push_back(path);
        return run(args);
    };
    // A link: its target gets the backup, the link stays.
    const std::string target = write("target.json", "old");
    // The link holds a relative name, which is resolved from the link's own folder. The target
    // therefore has to lie beside it, whatever folder the tool runs in.
    ASSERT_EQ(::symlink("target.json", m_dir.file("link.json").c_str()), 0);
    ASSERT_EQ(withOutput(m_dir.file("link.json")).exitCode, 0);
    EXPECT_EQ(Json::parse(ReadFile(target))["mac"], kFirstText);
    struct stat info {};
    // lstat looks at the link itself. stat would follow it and report an ordinary file, whether or
    // not the link had been kept.
    ASSERT_EQ(::lstat(m_dir.file("link.json").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    // A FIFO: its reader gets the backup, the FIFO stays.
    const std::string fifo = m_dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opened before the tool runs, since opening a FIFO for writing waits for a reader. O_NONBLOCK
    // lets this end open at once although there is no writer yet, so one thread can do both in
    // turn.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(withOutput(fifo).exitCode, 0);
    std::string piped(1 << 16, '\0');
    // The tool has already exited, but what it wrote stays in the pipe as long as this end is
    // open. The buffer of 65536 bytes is as large as the usual capacity of a Linux pipe.
    const ssize_t n = ::read(reader, piped.data(), piped.size());
    ::close(reader);
    // A failed read returns -1, which as a size would be enormous. Raised to 0, it leaves an empty
    // text that fails in the parse.
    piped.resize(static_cast<size_t>(std::max<ssize_t>(n, 0)));
    EXPECT_EQ(Json::parse(piped)["mac"], kFirstText);
    ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    // A folder: refused before anything is sent.
    const auto before = m_sim->stats().requests;
    ::mkdir(m_dir.file("folder").c_str(), 0700);
    const ToolRun folder = withOutput(m_dir.file("folder"));
    EXPECT_EQ(folder.exitCode, 2);
    EXPECT_EQ(folder.err,
              "velqorctl: error: --output: '" + m_dir.file("folder") + "' is a directory\n");
    // The output path is judged before the module is read, so a bad path costs no traffic.
    EXPECT_EQ(m_sim->stats().requests, before);
}

TEST_F(CliCommandsTest, AFullDiskLeavesTheEarlierBackupWhole) {
    startSim();
    // A small file system of our own, in a mount namespace of our own.
    const std::string disk = m_dir.file("disk");
    ::mkdir(disk.c_str(), 0700);
    const std::string backup = disk + "/m.json";
    const std::string get =
        CommandLine(withTimeout({"net", "get", kFirstText, "--json", "--output", backup}));
    // The first get leaves its backup on a 16k file system, and 12k of filler then takes the room
    // that is left, so the second get meets a full disk. The copy goes outside the mount, because
    // files on the mount are gone once the namespace ends.
    const std::string script = "mount -t tmpfs -o size=16k tmpfs " + Quoted(disk) + " && " + get +
                               " && cp " + Quoted(backup) + " " + Quoted(m_dir.file("first")) +
                               " && (head -c 12k /dev/zero >" + Quoted(disk + "/filler") +
                               "; true) && " + get;
    const ToolRun r = Shell("unshare -m sh -c " + Quoted(script), m_dir, "");
    if (r.err.find("unshare") != std::string::npos || r.err.find("mount") != std::string::npos)
        GTEST_SKIP() << "no mount namespace here: " << r.err;
    // The chain ends with the second get, so its exit code is the one seen here.
    EXPECT_EQ(r.exitCode, 4) << r.err;
    EXPECT_NE(r.err.find("cannot write '" + backup + "': No space left on device"),
              std::string::npos)
        << r.err;
    const Json first = Json::parse(ReadFile(m_dir.file("first")));
    EXPECT_EQ(first["mac"], kFirstText);
}

TEST_F(CliCommandsTest, AnInterruptedSearchListsWhatItHeard) {
    sim::SimOptions options;
    options.delayMs = 200; // replies 200 ms apart: the round listens on for 400 ms after each
    startSim(options);
    const std::string out = m_dir.file("search");
    const std::string err = m_dir.file("err");
    // The first element becomes argv[0], and it is also the path that execv starts. The long reply
    // timeout leaves the signal, not the timeout, to end the search.
    std::vector<std::string> args{VELQORCTL, "search", "--json", "--reply-timeout", "30"};
    // execv takes an array of plain pointers closed by a null one. They point into the strings of
    // args, which therefore must not be changed after this.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // A direct fork gives the process id of the tool itself. Started through a shell, the signal
    // might reach the shell instead.
    const pid_t pid = ::fork();
    // The child redirects its own output and then becomes the tool. If execv fails, _exit ends it
    // at once with 127, so that the copy of the test program does not go on to run the rest of the
    // tests.
    if (pid == 0) {
        std::freopen(out.c_str(), "w", stdout);
        std::freopen(err.c_str(), "w", stderr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // Must come before the kill: a failed fork returns -1, and kill with -1 would signal every
    // process this user may signal.
    ASSERT_GT(pid, 0);
    // The replies arrive at about 200, 400 and 600 ms, and the round listens until about 1000 ms.
    // At 750 ms all three have been heard and the search has not ended by itself.
    std::this_thread::sleep_for(750ms); // the replies are in; the round still listens
    ::kill(pid, SIGINT);
    int status = 0;
    // Waits for up to 50 steps of 100 ms, about five seconds, so a tool that ignores the signal
    // cannot hang the test. In that case status stays 0, which reads as a normal exit with 0 and
    // fails the comparison with 130.
    for (int i = 0; i < 50 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(WIFEXITED(status)) << ReadFile(err);
    // 128 plus the number of SIGINT, 2, as shells report it. The tool must catch the signal and
    // exit by itself, since WIFEXITED is false for a process that a signal killed.
    EXPECT_EQ(WEXITSTATUS(status), 130) << ReadFile(err);
    EXPECT_EQ(Json::parse(ReadFile(out))["modules"].size(), 3u);
    EXPECT_NE(ReadFile(err).find("interrupted"), std::string::npos) << ReadFile(err);
}

TEST_F(CliCommandsTest, MonitorDecodesASearchAndItsReplies) {
    startSim();
    const std::string monitorOut = m_dir.file("monitor");
    // Four frames are one search request and three replies, after which the monitor ends by
    // itself; the duration ends it if a frame is missed. The shell puts it in the background and
    // returns, so pclose does not wait for it.
    const std::string command = std::string(VELQORCTL) +
                                " monitor --json --count 4 --duration 10 >" + monitorOut +
                                " 2>/dev/null & echo $!";
    FILE* pid = ::popen(command.c_str(), "r");
    ASSERT_NE(pid, nullptr);
    ::pclose(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // let it bind
    // A single round, because every further round would add another request and more replies to
    // the four frames expected.
    ASSERT_EQ(run({"search", "--rounds", "1", "--reply-timeout", "0.3"}).exitCode, 0);

    std::vector<Json> frames;
    // The monitor writes while this loop reads, so the file is read again from the start on every
    // pass and the earlier frames are dropped first. It gives up after about five seconds.
    for (int i = 0; i < 50 && frames.size() < 4; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        frames.clear();
        std::istringstream lines(ReadFile(monitorOut));
        for (std::string line; std::getline(lines, line);)
            frames.push_back(Json::parse(line));
    }
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0]["format"], 1);
    EXPECT_EQ(frames[0]["direction"], "request");
    EXPECT_EQ(frames[0]["command"], "search");
    // Frame 0 is the request, so reply i belongs to module i - 1, in the order in which the
    // simulator answers.
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(frames[i]["direction"], "reply");
        EXPECT_EQ(frames[i]["command"], "search");
        EXPECT_EQ(frames[i]["name"], module(i - 1).name);
        EXPECT_EQ(frames[i]["mac"], MacDashedText(module(i - 1).mac));
    }
}

TEST_F(CliCommandsTest, LaterSearchRoundsFillInRepliesAnEarlierOneLost) {
    // Replies lost as an overflowing receive queue loses them, but repeatably.
    sim::SimOptions options;
    options.modules = 200;
    options.dropRatio = 0.3;
    options.seed = 11;
    startSim(options);
    // Both searches run against the same simulator and differ only in the number of rounds, so
    // that alone has to account for the longer list.
    const auto search = [&](const char* rounds) {
        const ToolRun r = run({"search", "--json", "--reply-timeout", "0.3", "--rounds", rounds});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return Json::parse(r.out);
    };
    const Json one = search("1");
    const Json many = search("20");
    EXPECT_EQ(one["rounds"], 1);
    // With 30 percent lost, one round should list about 140 of the 200. The bound of 180 only
    // makes sure that enough is missing for later rounds to have something to fill in.
    EXPECT_LT(one["modules"].size(), 180u);
    // The number given is an upper limit, and the document reports the rounds actually run, which
    // may be fewer. After four rounds about 200 * 0.3^4, or 1.6 modules, would still be missing,
    // which is why 195 is asked for and not 200.
    EXPECT_GT(many["rounds"], 1);
    EXPECT_LE(many["rounds"], 20);
    EXPECT_GE(many["modules"].size(), 195u);
    const auto modules = m_sim->snapshot();
    // Filling in must not invent or mix up modules: each entry has to be a simulated one with its
    // own address, and hearing a module in several rounds must not mark its MAC as shared.
    for (const Json& m : many["modules"]) {
        const auto mac = ParseMacText(m["mac"].get<std::string>());
        // Has to stop the test, since the parsed MAC is dereferenced in the search that follows.
        ASSERT_TRUE(mac);
        const auto it = std::find_if(modules.begin(), modules.end(),
                                     [&](const sim::SimModule& s) { return s.mac == *mac; });
        ASSERT_NE(it, modules.end()) << m;
        EXPECT_EQ(m["ip"], FormatDottedQuad(it->address));
        EXPECT_EQ(m["sharedMac"], false);
    }
}

TEST_F(CliCommandsTest, ASmallQueueCountsItsDropsOnStderrAndInTheJson) {
    // A 2 KiB queue (the kernel's least) against a thousand modules answering
    // three times each: the burst overflows it. (That later rounds fill in what
    // was lost is LaterSearchRoundsFillInRepliesAnEarlierOneLost's case: which
    // replies an overflow loses depends on the scheduler.)
    sim::SimOptions options;
    options.modules = 1000;
    options.copies = 3;
    startSim(options);
    const ToolRun r = run({"--test-queue", "2048", "search", "--json", "--rounds", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Json document = Json::parse(r.out);
    EXPECT_EQ(document["rounds"], 1);
    // How many are lost differs from run to run, so the number is taken from the JSON and looked
    // for in the warning. The two reports have to agree, whatever the count is.
    const uint64_t dropped = document["dropped"].get<uint64_t>();
    EXPECT_GT(dropped, 0u);
    // The text searched for ends in a line break with or without the advice, so advice given on a
    // machine that does not need it fails as surely as advice left out.
    const std::string warning = "velqorctl: warning: the kernel dropped " +
                                std::to_string(dropped) + " datagrams for a full receive queue";
    // Raising rmem_max is advised only where it is lower than the advice.
    EXPECT_NE(r.err.find(warning + (net::RmemMaxBelowAdvised(net::ReadRmemMax())
                                        ? "; to give it room: sudo sysctl -w "
                                          "net.core.rmem_max=4194304\n"
                                        : "\n")),
              std::string::npos)
        << r.err;
}

// The counterpart of the small queue: with the tool's own queue and its usual number of rounds, a
// burst of a thousand replies must leave no module out, so the count is exact and not a lower
// bound.
TEST_F(CliCommandsTest, SearchOfAThousandModulesListsEveryOne) {
    sim::SimOptions options;
    options.modules = 1000;
    startSim(options);
    const ToolRun r = run({"search", "--reply-timeout", "1", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Json::parse(r.out)["modules"].size(), 1000u);
}

} // namespace
} // namespace velqor::cli
