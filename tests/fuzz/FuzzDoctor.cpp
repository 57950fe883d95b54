// Feeds arbitrary bytes through what doctor reads from the system's tools (nft
// JSON, `ip -j route`, /proc/net/route, ss, ufw, firewalld, iptables) and
// through the quoting of the names it puts into command lines. The first byte
// picks the reader. Nothing may crash or throw; a quoted name split as a shell
// splits it must give back the name, and nft's quoting must hold it whole.

#include "FirewallRules.h"
#include "ShellQuoting.h"
#include "ToolOutputs.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace velqor;
using namespace velqor::diagnose;

void Require(bool condition) {
    if (!condition)
        std::abort();
}

void JudgeEverywhere(const firewall::Ruleset& rules) {
    for (const char* name : {"", "eth0", "lo", "wlan0.5"})
        (void)firewall::Judge(rules, name);
}

// A POSIX shell's words: quotes, backslashes; nullopt when a quote is left
// open or an operator (; & | < > ( ) and the like) stands outside quotes.
std::optional<std::vector<std::string>> ShellWords(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\'') {
            const size_t close = line.find('\'', i + 1);
            if (close == std::string_view::npos)
                return std::nullopt;
            word += line.substr(i + 1, close - i - 1);
            inWord = true;
            i = close;
        } else if (c == '"') {
            // Only `"'"` is expected, but any double-quoted text splits so.
            size_t at = i + 1;
            for (; at < line.size() && line[at] != '"'; ++at) {
                if (line[at] == '$' || line[at] == '`' || line[at] == '\\')
                    return std::nullopt;
                word += line[at];
            }
            if (at == line.size())
                return std::nullopt;
            inWord = true;
            i = at;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else if (std::string_view("\\;&|<>()$`*?[#~{}!").find(c) != std::string_view::npos) {
            return std::nullopt; // never left bare by the quoting
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

void CheckQuoting(const std::string& name) {
    if (name.find('\0') != std::string::npos)
        return; // no command line carries a zero byte
    const auto words = ShellWords(ShellQuoted(name));
    Require(words && words->size() == 1 && words->front() == name);
    // A name nft takes as it is needs no quoting for the shell either.
    if (NftPlainName(name))
        Require(ShellQuoted(name) == name);
    if (const auto key = SysctlInterfaceKey(name, "rp_filter"))
        Require(key->find_first_of("= \t\n") == std::string::npos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 8) {
    case 0:
        if (const auto rules = firewall::ParseNftJson(text, {"inet firewalld"}))
            JudgeEverywhere(*rules);
        break;
    case 1:
        (void)ParseIpRoutes(text);
        break;
    case 2:
        (void)ParseProcRoutes(text);
        break;
    case 3:
        for (const auto& holder : PortHolders(text))
            Require(holder.ends_with(")") || holder == "a process of another user");
        break;
    case 4: {
        std::map<std::string, std::string> apps;
        for (const auto& name : firewall::UfwApplications(text))
            apps[name] = firewall::UfwAppPorts(text);
        if (const auto rules = firewall::ParseUfwStatus(text, apps))
            JudgeEverywhere(*rules);
        break;
    }
    case 5:
        (void)firewall::FirewalldZoneAllows(text);
        break;
    case 6:
        JudgeEverywhere(firewall::ParseIptablesRules(text, false));
        JudgeEverywhere(firewall::ParseIptablesRules(text, true));
        break;
    case 7:
        CheckQuoting(text);
        break;
    }
    return 0;
}
