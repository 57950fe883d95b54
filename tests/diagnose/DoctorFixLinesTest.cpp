// The commands doctor prints for the user to paste, built around hostile names
// (adapters, firewalld zones, nftables tables and chains): split as a shell
// splits them, each gives back the one name it was built from, or the name is
// shown apart and no command holds it.

#include "Doctor.h"
#include "FirewallRules.h"
#include "ShellQuoting.h"
#include "TerminalText.h"

#include "TextParsers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace velqor::diagnose {
namespace {

struct Word {
    std::string text;
    bool separator = false; // an unquoted ; && || or |
};

// The words of the first command in line, as a POSIX shell splits them
// (quotes, backslashes), up to an unquoted ; & or |; enough for the command
// lines doctor prints.
std::vector<std::string> FirstCommand(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    const auto end = [&] {
        if (inWord)
            words.push_back(word);
        word.clear();
        inWord = false;
    };
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\'') {
            const size_t close = line.find('\'', i + 1);
            EXPECT_NE(close, std::string_view::npos) << "unclosed quote in " << line;
            if (close == std::string_view::npos)
                break;
            word += line.substr(i + 1, close - i - 1);
            inWord = true;
            i = close;
        } else if (c == '"') {
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                if (line[i] == '\\' && i + 1 < line.size() &&
                    std::string_view("$`\"\\").find(line[i + 1]) != std::string_view::npos)
                    ++i;
                word += line[i];
            }
            inWord = true;
        } else if (c == '\\' && i + 1 < line.size()) {
            word += line[++i];
            inWord = true;
        } else if (c == ' ' || c == '\t') {
            end();
        } else if (c == ';' || c == '&' || c == '|') {
            break;
        } else {
            word += c;
            inWord = true;
        }
    }
    end();
    return words;
}

// Every command in a printed fix line that starts with "sudo ", as its words
// after "sudo": what a user who copies from there runs.
std::vector<std::vector<std::string>> SudoCommands(const std::string& printed) {
    std::vector<std::vector<std::string>> commands;
    for (size_t at = printed.find("sudo "); at != std::string::npos;
         at = printed.find("sudo ", at + 1)) {
        auto words = FirstCommand(std::string_view(printed).substr(at));
        words.erase(words.begin());
        commands.push_back(std::move(words));
    }
    return commands;
}

// What the real shell makes of a quoted word.
std::string ThroughSh(const std::string& quoted) {
    const std::string command = "sh -c " + ShellQuoted("printf %s " + quoted);
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    std::array<char, 256> buffer{};
    while (size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        out.append(buffer.data(), n);
    ::pclose(pipe);
    return out;
}

const std::vector<std::string> kHostileNames{
    "eth0",     "eth0.100", "br-lan_2", "a b",   "x'y",  "it's",     "$(reboot)", "`id`",
    "a;b",      "a&&b",     "a|b",      "a\"b",  "-rf",  "~root",    "#x",        "*",
    "a=b",      "网卡",     "\\",       "a\\nb", "a\nb", "\x1b[2Jx", "a\rb",      "\xff\xfe",
    "a\u202eb", "",         "'",        "''",    "\"\"", "$HOME",
};

TEST(DoctorFixLines, ShellQuotingGivesBackEveryName) {
    for (const auto& name : kHostileNames) {
        const std::string quoted = ShellQuoted(name);
        EXPECT_EQ(FirstCommand(quoted + "; next"), std::vector<std::string>{name}) << quoted;
        EXPECT_EQ(ThroughSh(quoted), name) << quoted;
    }
}

TEST(DoctorFixLines, NftTakesOnlyPlainNamesThatAreNoneOfItsWords) {
    for (const char* plain : {"filter", "in-put.2", "_x", "a/b", "INPUT", "firewalld", "kube-proxy",
                              "nat", "dport", "input"})
        EXPECT_TRUE(NftPlainName(plain)) << plain;
    for (const char* other : {"2nd", "a b;c", "a\"b", "", "-x", ".x", "/x", "a:b", "网卡", "a\nb",
                              "ip", "inet", "table", "chain", "accept", "drop", "counter", "udp"})
        EXPECT_FALSE(NftPlainName(other)) << other;
}

// A fix as nft reads it: in check mode, inside a network namespace of its own,
// after the table and chain it names are made. Nothing when nft cannot be run.
std::optional<std::string> NftCheck(const std::string& fix, const std::string& folder) {
    if (std::system("command -v nft >/dev/null 2>&1 && command -v unshare >/dev/null 2>&1") != 0)
        return std::nullopt;
    const std::string file = folder + "/ruleset.nft";
    std::ofstream(file) << "add table inet filter\n"
                        << "add chain inet filter input { type filter hook input priority 0; "
                           "policy drop; }\n"
                        << fix.substr(std::string("sudo nft ").size()) << "\n";
    // -r: a user namespace, so that no root is needed; the network one is empty.
    const std::string command =
        "unshare -rn nft -c -f " + ShellQuoted(file) + " 2>" + ShellQuoted(folder + "/err");
    const int status = std::system(command.c_str());
    std::ifstream err(folder + "/err");
    std::string said((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    if (status != 0 && said.find("unshare") != std::string::npos)
        return std::nullopt; // no namespaces here
    return status == 0 ? std::string() : said.empty() ? std::string("failed") : said;
}

TEST(DoctorFixLines, SysctlKeysWriteDotsOfTheNameAsSlashes) {
    EXPECT_EQ(SysctlInterfaceKey("eth0", "rp_filter"), "net.ipv4.conf.eth0.rp_filter");
    EXPECT_EQ(SysctlInterfaceKey("eth0.100", "rp_filter"), "net.ipv4.conf.eth0/100.rp_filter");
    for (const char* bad : {"", "a=b", "a/b", "a b", "a\nb"})
        EXPECT_EQ(SysctlInterfaceKey(bad, "rp_filter"), std::nullopt) << bad;
}

net::HostAddress Adapter(const std::string& name) {
    return {ParseDottedQuad("10.0.0.5"), name, false, 0xFFFFFF00u};
}

// A fix built around a name, as the text output prints it.
struct FixCase {
    const char* what;
    std::function<std::string(const std::string&)> fix;
    // The word that stands for name in the command, when name can be pasted.
    std::function<std::optional<std::string>(const std::string&)> word;
    size_t at;    // where that word stands among the command's words
    size_t words; // how many words the first command has
};

std::string NftRulesetFix(const std::string& table, const std::string& chain) {
    using Json = nlohmann::json;
    const Json ruleset{{"nftables", Json::array({Json{{"chain",
                                                       {{"family", "inet"},
                                                        {"table", table},
                                                        {"name", chain},
                                                        {"type", "filter"},
                                                        {"hook", "input"},
                                                        {"policy", "drop"}}}}})}};
    const auto rules = firewall::ParseNftJson(ruleset.dump());
    return rules ? firewall::Judge(*rules, "eth0").fix : "(unparsed)";
}

TEST(DoctorFixLines, EveryPastedNameIsOneWordOrShownApart) {
    const auto same = [](const std::string& n) { return std::optional(n); };
    const auto nft = [](const std::string& n) {
        return NftPlainName(n) ? std::optional(n) : std::nullopt;
    };
    const std::vector<FixCase> cases{
        {"route",
         [](const std::string& n) {
             return CheckRoutes({Adapter(n)}, std::vector<Route>{}, true).fix;
         },
         same, 5, 6},
        {"rp_filter",
         [](const std::string& n) {
             const auto strict = [](const std::string&) { return std::optional(1); };
             return CheckRpFilter({Adapter(n)}, strict).fix;
         },
         [](const std::string& n) {
             const auto key = SysctlInterfaceKey(n, "rp_filter");
             return key ? std::optional(*key + "=2") : std::nullopt;
         },
         3, 4},
        {"firewalld zone", [](const std::string& n) { return FirewalldZoneFix(n); },
         [](const std::string& n) { return std::optional("--zone=" + n); }, 2, 4},
        {"nft table", [](const std::string& n) { return NftRulesetFix(n, "input"); }, nft, 4, 10},
        {"nft chain", [](const std::string& n) { return NftRulesetFix("filter", n); }, nft, 5, 10},
    };
    for (const auto& c : cases) {
        for (const auto& name : kHostileNames) {
            // nft's names are never empty, and its JSON carries only UTF-8.
            if (std::string_view(c.what).starts_with("nft") && (name.empty() || name == "\xff\xfe"))
                continue;
            const std::string printed = TerminalSafe(c.fix(name));
            const auto commands = SudoCommands(printed);
            const auto word = c.word(name);
            if (Pasteable(name) && word) {
                ASSERT_FALSE(commands.empty()) << c.what << ": " << printed;
                ASSERT_EQ(commands[0].size(), c.words) << c.what << ": " << printed;
                EXPECT_EQ(commands[0][c.at], *word) << c.what << ": " << printed;
                continue;
            }
            EXPECT_NE(printed.find("cannot be pasted"), std::string::npos)
                << c.what << ": " << printed;
            // Shown apart: no command holds the name in any form.
            const std::string shown = TerminalSafe(name);
            if (shown.empty())
                continue;
            for (const auto& command : commands)
                for (const auto& w : command)
                    EXPECT_EQ(w.find(shown), std::string::npos) << c.what << ": " << printed;
        }
    }
}

TEST(DoctorFixLines, NftTakesTheFixLineItIsGiven) {
    const std::string fix = NftRulesetFix("filter", "input");
    ASSERT_EQ(fix, "sudo nft insert rule inet filter input udp dport 1901 accept");
    char folder[] = "/tmp/velqor-nft-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const auto said = NftCheck(fix, folder);
    std::system(("rm -rf " + ShellQuoted(folder)).c_str());
    if (!said)
        GTEST_SKIP() << "nft or a network namespace is not available here";
    EXPECT_EQ(*said, "") << fix;
}

} // namespace
} // namespace velqor::diagnose
