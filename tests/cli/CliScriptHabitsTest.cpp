// What a script relies on: exit codes and the lines on stderr for a search
// that finds too few modules or none, a mistyped option, a refusal that writes
// nothing, modules sharing an address, and the question reset and set-mac ask
// on a terminal (never when stdin is not one).

#include "CliRun.h"
#include "JsonFile.h"

#include "SearchRounds.h"
#include "TextParsers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace velqor::cli {
namespace {

using CliScriptHabitsTest = CliTest;

// What stands behind a case: the simulator with its default three modules, no simulator at all, or
// three modules given the same address.
enum class Modules { Three, None, ThreeOnOneAddress };

// One run of the tool and what it must leave behind. The texts are looked for anywhere in the
// stream, so a row may give a fragment; one that ends in a line break also pins the end of the
// message.
struct HabitCase {
    const char* name;
    Modules modules;
    std::vector<std::string> args;
    // In these rows 1 stands for a search that found too few modules, 2 for arguments or values
    // that are refused, and 3 for a new MAC that is already in use.
    int exitCode;
    std::vector<std::string> said;         // on stderr
    std::vector<std::string> notSaid = {}; // not on stderr
    // Left empty, it matches whatever was printed, since an empty text is found at position 0.
    std::string shown = {};                // on stdout
};

// These texts stand ahead of kHabits because objects of one file are built in order, and the table
// copies them while it is built.
const std::string kSecondText = MacDashedText(sim::DefaultMac(1));
const std::string kFirstIp = FormatDottedQuad(sim::DefaultModule(0).address);

const HabitCase kHabits[] = {
    {"enough modules",
     Modules::Three,
     {"search", "--expect", "3"},
     0,
     {"3 modules found"},
     {"expected", "doctor"}},
    {"fewer than expected",
     Modules::Three,
     {"search", "--expect", "4"},
     1,
     {"velqorctl: error: 3 modules answered, fewer than the 4 expected (--expect)\n"}},
    {"an expectation of none",
     Modules::Three,
     {"search", "--expect", "0"},
     2,
     {"'0' is not a whole number from 1 to 100000"}},
    {"an empty search",
     Modules::None,
     {"search", "--rounds", "1"},
     0,
     {"0 modules found",
      "no module answered; 'velqorctl doctor' checks why a search finds nothing\n"}},
    {"an empty search expecting one",
     Modules::None,
     {"search", "--rounds", "1", "--expect", "1"},
     1,
     {"'velqorctl doctor'", "velqorctl: error: no module answered, fewer than the 1 expected"}},
    {"modules on one address",
     Modules::ThreeOnOneAddress,
     {"search"},
     0,
     {"velqorctl: warning: 3 modules answer from 192.168.0.9 (their MACs differ)"},
     {},
     "192.168.0.9*"},
    {"modules on addresses of their own",
     Modules::Three,
     {"search"},
     0,
     {},
     {"answer from"},
     kFirstIp + "    "},
    {"no command",
     Modules::None,
     {"--retries", "1"},
     2,
     {"no command given; the commands are search, net, device, reset, set-mac, apply, monitor, "
      "doctor, modbus-check, report, watch and calibrate (see velqorctl --help)\n"}},
    {"a mistyped option",
     Modules::Three,
     {"net", "set", kFirstText, "--ipp", "192.168.0.9"},
     2,
     {"velqorctl: error: unknown option '--ipp' (did you mean '--ip'?)\n"}},
    {"a mistyped flag",
     Modules::Three,
     {"search", "--jsn"},
     2,
     {"velqorctl: error: unknown option '--jsn' (did you mean '--json'?)\n"}},
    {"a mistyped global option",
     Modules::Three,
     {"--retires", "1", "search"},
     2,
     {"velqorctl: error: unknown option '--retires' (did you mean '--retries'?)\n"}},
    {"a mistyped option with its value joined",
     Modules::Three,
     {"reset", kFirstText, "--confirm-timout=2"},
     2,
     {"unknown option '--confirm-timout' (did you mean '--confirm-timeout'?)"}},
    {"another command's option",
     Modules::Three,
     {"net", "get", kFirstText, "--ip", "192.168.0.9"},
     2,
     {"velqorctl: error: unknown option '--ip'; see velqorctl net get --help\n"}},
    {"a value the rules refuse",
     Modules::Three,
     {"net", "set", kFirstText, "--ip", "127.0.0.1"},
     2,
     {"127.0.0.1"},
     {"writing"}},
    {"a value the rules only ask about",
     Modules::Three,
     {"device", "set", kFirstText, "--temp-lower", "500"},
     2,
     {"--force"},
     {"writing"}},
    {"values the module holds",
     Modules::Three,
     {"net", "set", kFirstText, "--ip", kFirstIp},
     0,
     {"nothing to change"},
     {"writing"}},
    {"a MAC another module has",
     Modules::Three,
     {"set-mac", kFirstText, kSecondText},
     3,
     {"already answers a search"},
     {"writing MAC"}},
    {"a write that is sent",
     Modules::Three,
     {"net", "set", kFirstText, "--ip", "192.168.0.150"},
     0,
     {"writing network parameters to " + kFirstText + "\n"}},
    {"a device write that is sent",
     Modules::Three,
     {"device", "set", kFirstText, "--modbus-address", "42"},
     0,
     {"writing device parameters to " + kFirstText + "\n"}},
    {"carried bytes",
     Modules::Three,
     {"net", "get", kFirstText},
     0,
     {},
     {},
     "(bytes the tool keeps as read)"},
    {"a reset from a script",
     Modules::Three,
     {"reset", kFirstText},
     0,
     {"answers again at"},
     {"[y/N]"}},
};

TEST_F(CliScriptHabitsTest, ExitCodesAndMessagesAreWhatAScriptExpects) {
    // The checks on the output are EXPECT, so one failing row does not hide the rows after it;
    // c.name tells them apart.
    for (const HabitCase& c : kHabits) {
        if (c.modules != Modules::None) {
            sim::SimOptions options;
            // factoryAddress places all three modules at one address, while their MACs stay
            // different.
            if (c.modules == Modules::ThreeOnOneAddress)
                options.factoryAddress = *ParseStrictDottedQuad("192.168.0.9");
            startSim(options);
        }
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.err;
        // The whole of stderr goes into the failure message, since a missing text alone would not
        // show what was said instead.
        for (const std::string& text : c.said)
            EXPECT_NE(r.err.find(text), std::string::npos) << c.name << ": " << r.err;
        for (const std::string& text : c.notSaid)
            EXPECT_EQ(r.err.find(text), std::string::npos) << c.name << ": " << r.err;
        EXPECT_NE(r.out.find(c.shown), std::string::npos) << c.name << ": " << r.out;
        if (m_sim)
            m_sim->stop();
        // Emptied so that a following row with Modules::None really runs without a simulator, and
        // so that the test of m_sim above tells the two kinds of row apart.
        m_sim.reset();
    }
}

// Checks the module itself and not the messages: one simulator serves all three commands, and its
// first module must equal the copy taken before them.
TEST_F(CliScriptHabitsTest, RefusalsBeforeAWriteLeaveTheModuleAsItWas) {
    startSim();
    const sim::SimModule before = module(0);
    EXPECT_EQ(run({"net", "set", kFirstText, "--ip", "127.0.0.1"}).exitCode, 2);
    // 500 is a value that --force would let through; without it the command must stop before the
    // write.
    EXPECT_EQ(run({"device", "set", kFirstText, "--temp-lower", "500"}).exitCode, 2);
    // The second module answers with this MAC, so the refusal comes from a search and has a code
    // of its own, 3.
    EXPECT_EQ(run({"set-mac", kFirstText, kSecondText}).exitCode, 3);
    EXPECT_EQ(module(0), before);
}

TEST_F(CliScriptHabitsTest, ModulesOnOneAddressNameTheOthersInJson) {
    sim::SimOptions options;
    options.factoryAddress = *ParseStrictDottedQuad("192.168.0.9");
    startSim(options);
    const ToolRun r = run({"search", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Json list = Json::parse(r.out)["modules"];
    ASSERT_EQ(list.size(), 3u);
    // Each module names the other two and not itself, in the order of the modules: for i = 1 the
    // expected list holds the MACs of modules 0 and 2.
    for (size_t i = 0; i < 3; ++i) {
        Json others = Json::array();
        for (size_t j = 0; j < 3; ++j)
            if (j != i)
                others.push_back(MacDashedText(sim::DefaultMac(j)));
        EXPECT_EQ(list[i]["sharedIp"], others) << list[i];
        // Only the address is shared here; the MACs differ.
        EXPECT_EQ(list[i]["sharedMac"], false);
    }

    // The counterpart: with addresses of their own the modules still carry the field, as an empty
    // array, so a script can read it without first asking whether it is there.
    m_sim->stop();
    startSim();
    const Json alone = Json::parse(run({"search", "--json"}).out)["modules"];
    ASSERT_EQ(alone.size(), 3u);
    for (const Json& m : alone)
        EXPECT_EQ(m["sharedIp"], Json::array()) << m;
}

TEST_F(CliScriptHabitsTest, AStormFromOneAddressNamesABoundedNumberOfOthers) {
    sim::SimOptions options;
    // Each module then shares its address with SHARED_IP_NAMED + 19 others, 19 more than may be
    // named, so the limit has to take effect.
    options.modules = ops::SHARED_IP_NAMED + 20;
    options.factoryAddress = *ParseStrictDottedQuad("192.168.0.9");
    startSim(options);
    const ToolRun r = run({"search", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Json list = Json::parse(r.out)["modules"];
    // The limit holds for the names within an entry, not for the entries: every module is still
    // listed.
    ASSERT_EQ(list.size(), options.modules);
    for (const Json& m : list) {
        ASSERT_EQ(m["sharedIp"].size(), ops::SHARED_IP_NAMED) << m;
        for (const Json& other : m["sharedIp"])
            EXPECT_NE(other, m["mac"]);
    }
    // The warning counts all the modules, including those the lists leave out.
    EXPECT_NE(r.err.find(std::to_string(options.modules) + " modules answer from 192.168.0.9"),
              std::string::npos)
        << r.err;
}

TEST_F(CliScriptHabitsTest, AnAdapterWithTwoAddressesIsNamedOnce) {
    // Has to come before the address is added: ASSERT ends the test here, so the command below
    // cannot touch the machine's own network.
    ASSERT_TRUE(InPrivateNetworkNamespace()) << "refusing to change this network namespace";
    // Gives lo a second address beside 127.0.0.1. A list built per address would name lo twice.
    ASSERT_EQ(std::system("ip addr add 192.168.0.250/24 dev lo"), 0);
    startSim();
    const ToolRun r = run({"search", "--rounds", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The words on both sides of the name matter: "lo, lo until" would not match.
    EXPECT_NE(r.err.find("searching through lo until"), std::string::npos) << r.err;
    const ToolRun doctor = run({"doctor"});
    EXPECT_NE(doctor.out.find("one search through lo\n"), std::string::npos) << doctor.out;
}

// One run with a terminal as stdin, the only setting in which the question is asked.
struct QuestionCase {
    const char* name;
    std::vector<std::string> args;
    // Sent to the terminal as keystrokes. "\x04" is the end-of-file key: on an empty line it makes
    // the tool's read return nothing.
    std::string typed;
    int exitCode;
    std::string said;
    bool sent; // the module got the request
};

// Must be a MAC that no simulated module has, or set-mac would end with 3, as it does for
// kSecondText.
const std::string kNewMac = "0A-1B-2C-00-00-99";

// Only y and yes go on, with case and surrounding blanks ignored, as " Y \n" shows; "yesterday"
// guards against looking at the first letter alone. An empty line counts as no, and the end of
// input has a message of its own. The --yes row types nothing: writing zero bytes matches the
// text's size, so VelqorctlOnTerminal does not take it for a failed write.
const QuestionCase kQuestions[] = {
    {"reset, yes", {"reset", kFirstText}, "yes\n", 0, "answers again at", true},
    {"reset, y", {"reset", kFirstText}, " Y \n", 0, "answers again at", true},
    {"reset, no",
     {"reset", kFirstText},
     "no\n",
     1,
     "velqorctl: error: not confirmed (only y or yes goes on); nothing sent",
     false},
    {"reset, nothing typed", {"reset", kFirstText}, "\n", 1, "not confirmed", false},
    {"reset, a word that starts with y",
     {"reset", kFirstText},
     "yesterday\n",
     1,
     "not confirmed",
     false},
    {"reset, the end of input",
     {"reset", kFirstText},
     "\x04",
     1,
     "velqorctl: error: no answer given; nothing sent (--yes skips the question)",
     false},
    {"reset, --yes", {"reset", kFirstText, "--yes"}, "", 0, "answers again at", true},
    {"set-mac, no", {"set-mac", kFirstText, kNewMac}, "n\n", 1, "not confirmed", false},
    {"set-mac, yes", {"set-mac", kFirstText, kNewMac}, "yes\n", 0, "answers as " + kNewMac, true},
};

TEST_F(CliScriptHabitsTest, ResetAndSetMacAskOnATerminalAndSendNothingWithoutAYes) {
    for (const QuestionCase& c : kQuestions) {
        // A new simulator for each row, so the request count below belongs to this run alone and a
        // reset or a new MAC does not reach the next row.
        startSim();
        const ToolRun r = runOnTerminal(c.args, c.typed);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.name << ": " << r.err;
        const bool asked = r.err.find("? [y/N] ") != std::string::npos;
        // --yes stands last in the one row that has it, and that row must show no question.
        EXPECT_EQ(asked, c.args.back() != "--yes") << c.name << ": " << r.err;
        // Checked at the simulator, so a request sent before a "no" would be noticed even if the
        // tool said that nothing was sent.
        EXPECT_EQ(m_sim->stats().requests > 0, c.sent) << c.name;
        m_sim->stop();
    }
}

TEST_F(CliScriptHabitsTest, TheQuestionNamesWhatIsLost) {
    startSim();
    // Answered with no, so the module keeps its MAC and settings for the second question.
    const ToolRun reset = runOnTerminal({"reset", kFirstText}, "no\n");
    EXPECT_NE(reset.err.find("restore the factory settings of " + kFirstText +
                             " (its network and device parameters are lost)? [y/N] "),
              std::string::npos)
        << reset.err;
    const ToolRun setMac = runOnTerminal({"set-mac", kFirstText, kNewMac}, "no\n");
    EXPECT_NE(setMac.err.find("give " + kFirstText + " the new MAC " + kNewMac + "? [y/N] "),
              std::string::npos)
        << setMac.err;
    // Covers both runs, as they share one simulator.
    EXPECT_EQ(m_sim->stats().requests, 0u);
}

} // namespace
} // namespace velqor::cli
