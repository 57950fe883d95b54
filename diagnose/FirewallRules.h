#pragma once
// Whether a firewall lets a module's reply in: the rules of nftables, iptables,
// firewalld and ufw as their own tools print them, judged for one datagram:
// IPv4 UDP from port 1901 to port 1901, from a module whose address the tool
// cannot know, arriving on a given adapter. Connection tracking sees it as new:
// a reply broadcast by a module matches no request the tool sent.
//
// A rule is judged yes, no or maybe; a rule that may or may not match (an
// address, a rate limit, a match this code does not read) leaves the outcome
// open, and the verdict says "cannot tell" rather than guess.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velqor::diagnose::firewall {

enum class Match { No, Yes, Maybe };

struct Condition {
    enum class Kind { Always, Never, Unknown, InInterface };
    Kind kind = Kind::Always;
    // InInterface: names; a trailing '*' (nftables) or '+' (iptables) is a prefix.
    std::vector<std::string> interfaces;
    bool negated = false;

    static Condition Of(Match match);
};

enum class Action { None, Accept, Drop, Jump, Goto, Return };

struct Rule {
    std::vector<Condition> conditions;
    Action action = Action::None;
    std::string target; // Jump and Goto: the chain's key
    std::string where;  // the rule, as a message names it
};

struct Chain {
    std::vector<Rule> rules;
    Action policy = Action::Accept; // base chains: Accept or Drop
    std::string where;              // the chain, as a message names it
    std::string fix;                // a command that lets the replies in here
};

struct Ruleset {
    // The chains every arriving datagram passes; each must let it through.
    std::vector<Chain> base;
    // Chains reached by a jump or a goto, by key.
    std::map<std::string, Chain> called;
};

struct Verdict {
    enum class Kind { Accepted, Dropped, Unclear };
    Kind kind = Kind::Accepted;
    std::string where; // what drops it, or what cannot be judged
    std::string fix;   // Dropped and Unclear: the command that would let it in
};

// The datagram's fate on the interface.
Verdict Judge(const Ruleset& rules, const std::string& interfaceName);

// `nft -j list ruleset`: the filter chains at the input and prerouting hooks of
// the ip and inet families. Tables listed in skipTables ("inet firewalld") are
// left out (judged through their own tool). Nothing when the text is not the
// ruleset's JSON.
std::optional<Ruleset> ParseNftJson(std::string_view text,
                                    const std::vector<std::string>& skipTables = {});

// `iptables -S` (the filter table): the INPUT chain and the chains it reaches.
// With skipUfw, rules that hand over to ufw's chains are left out.
Ruleset ParseIptablesRules(std::string_view text, bool skipUfw = false);

// `firewall-cmd --zone=ZONE --list-all`: whether the zone lets the replies in
// (target ACCEPT, the velqor service or port 1901/udp); maybe when it has rich
// rules, which are not read.
Match FirewalldZoneAllows(std::string_view listing);

// `ufw status verbose` (as root): the rules in order, then the default incoming
// policy. appPorts gives the ports of application profiles ("OpenSSH" ->
// "22/tcp"); Velqor's is known. Nothing when ufw says it is inactive or the
// text is not its status.
std::optional<Ruleset> ParseUfwStatus(std::string_view text,
                                      const std::map<std::string, std::string>& appPorts = {});
// Application names used in ufw's rules, to look up their ports.
std::vector<std::string> UfwApplications(std::string_view text);
// `ufw app info NAME`: its ports ("22/tcp" or "1900:1910/udp,5353/udp").
std::string UfwAppPorts(std::string_view info);

} // namespace velqor::diagnose::firewall
