// The value rules at velqorctl's entry points: what they refuse ends with exit
// code 2 and leaves the module as it was; what they only question goes through
// with --force.

#include "CliRun.h"

#include "SimModule.h"

#include <gtest/gtest.h>

namespace velqor::cli {
namespace {

class CliValueRulesTest : public CliTest {};

const std::string kSecondText = MacDashedText(sim::DefaultMac(1));

// Builds a plan for the first two modules, each argument being the JSON object for that module's
// "net". The order matters to the test: the first entry is the one that may be written, the second
// the one a rule stops.
std::string Plan(const std::string& firstNet, const std::string& secondNet) {
    return R"({"modules": [{"mac": ")" + kFirstText + R"(", "net": )" + firstNet +
           R"(}, {"mac": ")" + kSecondText + R"(", "net": )" + secondNet + "}]}";
}

// One command, the exit code it must give and whether it may change the first module.
struct RuleCase {
    const char* name;
    std::vector<std::string> args; // "PLAN" stands for the plan file
    // Empty for the commands that read no plan.
    std::string plan;
    int exitCode;
    // Compared with the first module only; for a plan the test checks separately that the second
    // kept its defaults. A plan can therefore end with 2 and still have changes set.
    bool changes; // the modules hold other values afterwards
    // What a refusal says: a rule's, that nothing was written; a typed value's, what it is not.
    std::string says = "; nothing";
};

const RuleCase kCases[] = {
    {"unspecified static IP", {"net", "set", kFirstText, "--ip", "0.0.0.0"}, "", 2, false},
    {"loopback static IP", {"net", "set", kFirstText, "--ip", "127.0.0.1"}, "", 2, false},
    {"broadcast static IP", {"net", "set", kFirstText, "--ip", "255.255.255.255"}, "", 2, false},
    {"static IP in 0/8, forced",
     {"net", "set", kFirstText, "--ip", "0.1.2.3", "--force"},
     "",
     2,
     false},
    {"reserved static IP, forced",
     {"net", "set", kFirstText, "--ip", "240.0.0.1", "--force"},
     "",
     2,
     false},
    {"the subnet's broadcast address, forced",
     {"net", "set", kFirstText, "--ip", "192.168.0.255", "--force"},
     "",
     2,
     false},
    {"the subnet's own address", {"net", "set", kFirstText, "--ip", "192.168.0.0"}, "", 2, false},
    {"mask 0.0.0.0, forced",
     {"net", "set", kFirstText, "--mask", "0.0.0.0", "--force"},
     "",
     2,
     false},
    {"the gateway is the subnet's broadcast, forced",
     {"net", "set", kFirstText, "--gateway", "192.168.0.255", "--force"},
     "",
     2,
     false},
    {"the gateway is the module's own IP, forced",
     {"net", "set", kFirstText, "--gateway", "192.168.0.101", "--force"},
     "",
     2,
     false},
    {"Modbus-TCP local port 0, forced",
     {"net", "set", kFirstText, "--modbus-tcp", "0,192.168.0.10,502", "--force"},
     "",
     2,
     false},
    {"a blank before the static IP",
     {"net", "set", kFirstText, "--ip", " 192.168.0.77"},
     "",
     2,
     false,
     "--ip: ' 192.168.0.77' is not an IPv4 address"},
    {"a blank after the mask",
     {"net", "set", kFirstText, "--mask", "255.255.255.0 "},
     "",
     2,
     false,
     "--mask: '255.255.255.0 ' is not an IPv4 address"},
    {"a sign before a port",
     {"net", "set", kFirstText, "--modbus-tcp", "+502,192.168.0.10,502"},
     "",
     2,
     false,
     "'+502' is not a port"},
    {"a plan with the subnet's broadcast address",
     {"apply", "PLAN", "--force"},
     Plan(R"({"staticIp": "192.168.0.50"})", R"({"staticIp": "192.168.0.255"})"),
     2,
     true},
    {"a plan with a Modbus-TCP local port 0",
     {"apply", "PLAN", "--force"},
     Plan(R"({"staticIp": "192.168.0.50"})", R"({"connections": [{"localPort": 0}]})"),
     2,
     true},
    {"mask with gaps", {"net", "set", kFirstText, "--mask", "255.0.255.0"}, "", 2, false},
    {"mask with gaps, forced",
     {"net", "set", kFirstText, "--mask", "255.0.255.0", "--force"},
     "",
     2,
     false},
    {"gateway outside the subnet",
     {"net", "set", kFirstText, "--gateway", "10.0.0.1"},
     "",
     2,
     false},
    {"gateway outside the subnet, forced",
     {"net", "set", kFirstText, "--gateway", "10.0.0.1", "--force"},
     "",
     0,
     true},
    {"an IP outside the old gateway's subnet",
     {"net", "set", kFirstText, "--ip", "10.1.2.3"},
     "",
     2,
     false},
    {"lower limit above the upper",
     {"device", "set", kFirstText, "--temp-upper", "10", "--temp-lower", "20"},
     "",
     2,
     false},
    {"negative hysteresis", {"device", "set", kFirstText, "--hum-hysteresis", "-1"}, "", 2, false},
    {"humidity above 100", {"device", "set", kFirstText, "--hum-upper", "120"}, "", 2, false},
    {"humidity above 100, forced",
     {"device", "set", kFirstText, "--hum-upper", "120", "--force"},
     "",
     0,
     true},
    {"a relay link without an entry",
     {"device", "set", kFirstText, "--temp-upper-relay", "3"},
     "",
     2,
     false,
     "velqorctl: error: tempUpperRelay: 3 is not one of a relay link's values (none, 1 or 2) "
     "(--force writes it all the same); nothing written\n"},
    {"a relay link without an entry, forced",
     {"device", "set", kFirstText, "--hum-lower-relay", "255", "--force"},
     "",
     0,
     true,
     "velqorctl: warning: humLowerRelay: 255 is not one of a relay link's values (none, 1 or 2) "
     "(written all the same: --force)\n"},
    {"a decimal no float holds",
     {"device", "set", kFirstText, "--temp-upper", "1e-46"},
     "",
     2,
     false},
    {"one IP for two modules in a plan",
     {"apply", "PLAN"},
     Plan(R"({"staticIp": "192.168.0.50"})", R"({"staticIp": "192.168.0.50"})"),
     2,
     false},
    {"a plan with a gateway outside the subnet",
     {"apply", "PLAN"},
     Plan(R"({"gateway": "192.168.0.254"})", R"({"gateway": "10.0.0.1"})"),
     2,
     true}, // the first module's line is fine and written; the second is stopped
    {"a plan with an unusable IP, forced",
     {"apply", "PLAN", "--force"},
     Plan(R"({"staticIp": "192.168.0.50"})", R"({"staticIp": "224.0.0.1"})"),
     2,
     true},
};

TEST_F(CliValueRulesTest, RefusedValuesEndWithExitCode2AndAreNotWritten) {
    for (const RuleCase& c : kCases) {
        // Adds the row's name to every failure below, including one from within startSim.
        SCOPED_TRACE(c.name);
        // Each row starts from fresh default modules, which lets the checks compare with
        // sim::DefaultModule instead of a copy taken earlier.
        startSim();
        std::vector<std::string> args = c.args;
        // Works on a copy, since the table is const. The plan file exists only once the row runs,
        // and each plan overwrites the one before it in the test's folder.
        for (std::string& arg : args)
            if (arg == "PLAN")
                arg = write("plan.json", c.plan);
        const ToolRun r = run(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err << r.out;
        // The second module of a plan is the one a rule stops: never written.
        if (c.args.front() == "apply") {
            // Holds for refused plans of both kinds, whether the first entry was written or not.
            EXPECT_EQ(module(1), sim::DefaultModule(1)) << r.out;
        }
        // Checks both directions: a refusal must leave the first module equal to its defaults, and
        // a row with changes set must not, so a forced value that was silently dropped fails as
        // well.
        EXPECT_EQ(module(0) != sim::DefaultModule(0), c.changes) << r.err << r.out;
        // Each refusal says what it refused and that nothing was written; a
        // case with words of its own says those.
        if ((c.exitCode == 2 && c.args.front() != "device") || c.says != "; nothing") {
            // Both streams are searched, so it does not matter on which one the tool reports.
            // Device rows that keep the default text are left out of this check and are judged by
            // exit code and module state alone; a row with its own text is checked even when it
            // ends with 0, as the forced relay link's warning is.
            EXPECT_NE((r.err + r.out).find(c.says), std::string::npos) << r.err << r.out;
        }
        // Stopped before the next row starts another simulator in the same network namespace.
        m_sim->stop();
    }
}

} // namespace
} // namespace velqor::cli
