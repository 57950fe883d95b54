// doctor on Windows: what it reads with Linux's tools is said not to be
// checked (never "ok"), the firewall's fix is a netsh rule as netsh reads it,
// and no fix names a Linux command.

#include "Doctor.h"
#include "WindowsChecks.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>

namespace velqor::diagnose {
namespace {

// netsh's own reading of a line: words split at spaces, quotes keep a value whole.
std::vector<std::string> NetshWords(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    for (const char c : line) {
        // The quote is dropped and only flips the state, so it may open in the middle of a word:
        // name="Velqor UDP 1901" becomes the single word name=Velqor UDP 1901.
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ' ' && !quoted) {
            // Two spaces in a row, or a leading one, give no empty word.
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    // The last word has no space after it to push it.
    if (!word.empty())
        words.push_back(word);
    return words;
}

TEST(DoctorOnWindows, theFirewallRuleShallLetUdp1901InOnOneProfile) {
    const auto words = NetshWords(WindowsFirewallRule());
    // This must stop the test: the slice of four words and words[4] below would read past the end
    // of a shorter line.
    ASSERT_GE(words.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(words.begin(), words.begin() + 4),
              (std::vector<std::string>{"netsh", "advfirewall", "firewall", "add"}));
    EXPECT_EQ(words[4], "rule");
    std::map<std::string, std::string> fields;
    for (size_t i = 5; i < words.size(); ++i) {
        // Splits at the first equals sign. Without the assert a word that has none would give
        // npos, and npos + 1 wraps to 0, so the whole word would serve as both key and value.
        const size_t equals = words[i].find('=');
        ASSERT_NE(equals, std::string::npos) << words[i];
        // emplace returns false for a key already there, so a field given twice fails here instead
        // of vanishing in the map.
        EXPECT_TRUE(fields.emplace(words[i].substr(0, equals), words[i].substr(equals + 1)).second)
            << words[i];
    }
    // Comparing whole maps makes an extra field fail as well as a missing one, while the order of
    // the fields in the rule stays free.
    EXPECT_EQ(fields, (std::map<std::string, std::string>{{"name", "Velqor UDP 1901"},
                                                          {"dir", "in"},
                                                          {"action", "allow"},
                                                          {"protocol", "UDP"},
                                                          {"localport", "1901"},
                                                          {"profile", "private"}}));
}

TEST(DoctorOnWindows, whatOnlyLinuxToolsReadShallBeSaidNotToBeChecked) {
    const struct {
        Check check;
        const char* name;
    } cases[] = {
        {WindowsRoutesCheck(), "routes"},
        {WindowsFirewallCheck(), "firewall"},
        {WindowsRpFilterCheck(), "rp_filter"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.check.name, c.name);
        EXPECT_EQ(c.check.status, CheckStatus::Skipped) << c.name;
        // rfind from position 0 can match only at the very start, so this tests for a prefix.
        EXPECT_EQ(c.check.message.rfind("not checked on Windows: ", 0), 0u) << c.check.message;
        for (const char* linux : {"sudo", "sysctl", "nft", "iptables", "firewall-cmd", "ufw"})
            EXPECT_EQ(c.check.fix.find(linux), std::string::npos) << c.name << ": " << c.check.fix;
    }
    EXPECT_EQ(StatusName(CheckStatus::Skipped), "skipped");
    EXPECT_EQ(WindowsFirewallCheck().fix, WindowsFirewallRule());
}

TEST(DoctorOnWindows, thePortAndQueueShallBeJudgedWithoutLinuxFixes) {
    const auto words = [](const net::NetFailure& f) { return std::string(std::strerror(f.error)); };
    const net::NetFailure inUse{net::NetStep::BindReceiveSocket, EADDRINUSE, -1, 0, {}};
    const Check taken = WindowsPortCheck({inUse}, words);
    EXPECT_EQ(taken.status, CheckStatus::Problem);
    EXPECT_NE(taken.fix.find("netstat -a -n -o -p UDP"), std::string::npos) << taken.fix;
    // A word that ends in ss before a space, such as process, would fail this too, so the fix's
    // wording has to do without one.
    EXPECT_EQ(taken.fix.find("ss "), std::string::npos) << taken.fix;
    EXPECT_EQ(taken.message.find("ss cannot tell"), std::string::npos) << taken.message;
    EXPECT_EQ(WindowsPortCheck({}, words).status, CheckStatus::Ok);

    // Windows has no rmem_max: a small queue is met with more rounds.
    const Check small = CheckQueueWithoutRmemMax(65536);
    EXPECT_EQ(small.status, CheckStatus::Warning);
    EXPECT_NE(small.fix.find("--rounds"), std::string::npos) << small.fix;
    EXPECT_EQ(small.fix.find("sysctl"), std::string::npos) << small.fix;
    EXPECT_EQ(small.message.find("rmem_max"), std::string::npos) << small.message;
    EXPECT_EQ(CheckQueueWithoutRmemMax(4194304).status, CheckStatus::Ok);
    // A size of 0 warns like any small queue.
    EXPECT_EQ(CheckQueueWithoutRmemMax(0).status, CheckStatus::Warning);
}

} // namespace
} // namespace velqor::diagnose
