// Two senders answering for one MAC with different values: a forger on the
// LAN, or two modules sharing a MAC. velqorctl says which fields differ and
// writes nothing on top of them unless forced.

#include "CliRun.h"

#include "TextParsers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velqor::cli {
namespace {

// A second simulator, started first and changed alone, so that it answers for
// the same MACs with other values once the real modules are up.
class CliConflictTest : public CliTest {
protected:
    void startForger(const std::vector<std::string>& change, sim::SimOptions options = {}) {
        options.quiet = true;
        options.modules = 1;
        m_forger = std::make_unique<sim::SimServer>(options);
        std::string error;
        ASSERT_TRUE(m_forger->start(&error)) << error;
        if (!change.empty()) {
            const ToolRun changed = run(change);
            ASSERT_EQ(changed.exitCode, 0) << changed.err;
        }
        startSim();
    }
    sim::SimModule forged() const { return m_forger->snapshot().at(0); }

    std::unique_ptr<sim::SimServer> m_forger;
};

struct ConflictCase {
    const char* name;
    std::vector<std::string> forge; // what makes the forger's answers differ
    std::vector<std::string> write;
    const char* differing;
};

const ConflictCase kReadCases[] = {
    {"network",
     {"net", "set", kFirstText, "--gateway", "192.168.0.66"},
     {"net", "set", kFirstText, "--ip", "192.168.0.123"},
     "the answers to the network parameter read of 02-00-00-00-00-01 disagree (they differ in "
     "gateway)"},
    {"device",
     {"device", "set", kFirstText, "--temp-upper", "99"},
     {"device", "set", kFirstText, "--modbus-address", "42"},
     "the answers to the device parameter read of 02-00-00-00-00-01 disagree (they differ in "
     "tempUpper)"},
};

TEST_F(CliConflictTest, AReadAnsweredTwoWaysIsNamedAndNothingIsWrittenOnTopOfIt) {
    for (const ConflictCase& c : kReadCases) {
        startForger(c.forge);
        const sim::SimModule forgedBefore = forged();
        const ToolRun r = run(c.write);
        EXPECT_EQ(r.exitCode, 3) << c.name << ": " << r.err;
        // The failure itself names the fields; the operations count no answers.
        EXPECT_NE(r.err.find(c.differing), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("share its MAC; nothing written (--force takes the first answer)"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(module(0), sim::DefaultModule(0)) << c.name;
        EXPECT_EQ(forged(), forgedBefore) << c.name;
        m_sim->stop();
        m_forger->stop();
    }
}

TEST_F(CliConflictTest, ForceWritesOnTopOfTheFirstAnswer) {
    startForger({"net", "set", kFirstText, "--gateway", "192.168.0.66"});
    const ToolRun r = run({"net", "set", kFirstText, "--ip", "192.168.0.123", "--force"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // --force takes the first answer, and says so.
    EXPECT_NE(r.err.find("velqorctl: warning: the answers to the network parameter read of "
                         "02-00-00-00-00-01 disagree (they differ in gateway): another device "
                         "may be answering for it, or two modules share its MAC; --force took "
                         "the first answer\n"),
              std::string::npos)
        << r.err;
    // Both took the broadcast write of the first answer with the change: they
    // agree now, whichever answered first.
    EXPECT_EQ(FormatDottedQuad(module(0).record.staticIp()), "192.168.0.123");
    EXPECT_EQ(module(0).record, forged().record);
}

TEST_F(CliConflictTest, AReadThatOnlyShowsWarnsAndShowsTheFirstAnswer) {
    startForger({"net", "set", kFirstText, "--gateway", "192.168.0.66"});
    const ToolRun r = run({"net", "get", kFirstText, "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("(they differ in gateway)"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("\"gateway\""), std::string::npos) << r.out;
}

TEST_F(CliConflictTest, AcknowledgementsThatDisagreeConfirmNothing) {
    sim::SimOptions refusing;
    refusing.writeStatus = 0; // same values, but refuses every network write
    startForger({}, refusing);
    const ToolRun r = run({"net", "set", kFirstText, "--ip", "192.168.0.123"});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(r.err.find("the answers to the network parameter write of "
                         "02-00-00-00-00-01 disagree (they differ in status)"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("whether it was taken cannot be told"), std::string::npos) << r.err;
}

} // namespace
} // namespace velqor::cli
