/*
 * Predicts whether a host's firewall lets an incoming IPv4 UDP reply to kPort in, from the text
 * that nft, iptables, ufw and firewalld print. The first three are parsed into a shared Ruleset:
 * base chains with a policy, and called chains that jumps look up. Judge walks the base chains for
 * one interface and returns a Verdict naming the deciding rule and a fix. A match that cannot be
 * evaluated travels as Maybe and can make the verdict Unclear. FirewalldZoneAllows answers
 * straight from a zone listing. ParseUfwStatus needs its map of application ports beforehand;
 * UfwApplications yields the names and UfwAppPorts the port text.
 */
#include "FirewallRules.h"

#include "ShellQuoting.h"

#include "ConfigFrame.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <set>
#include <sstream>

namespace velqor::diagnose::firewall {

namespace {

using Json = nlohmann::json;

// The fix commands below spell the port as 1901 in their text, so a change of CONFIG_PORT has to
// be carried into them as well.
constexpr int kPort = CONFIG_PORT;
// Jumps deeper than this (or a loop) are not followed: the outcome is open.
constexpr int kMaxDepth = 16;
// Chains a judgement walks into at most: jumps that fan out at every level
// would otherwise take exponential time within the depth.
constexpr int kMaxWalks = 10000;

Condition Unknown() {
    return Condition::Of(Match::Maybe);
}

// Toggles instead of setting the flag, so negating a condition that is already negated restores
// it.
Condition Negated(Condition c, bool negate) {
    c.negated = c.negated != negate;
    return c;
}

// A trailing '*' (nftables) or '+' (iptables) matches any rest: "eth+" fits "eth0" and "eth", not
// "wlan0". A bare "*" or "+" fits every name. A mark elsewhere in the pattern is compared
// literally.
bool InterfaceMatches(const std::string& pattern, const std::string& name) {
    if (!pattern.empty() && (pattern.back() == '*' || pattern.back() == '+'))
        return name.starts_with(std::string_view(pattern).substr(0, pattern.size() - 1));
    return pattern == name;
}

// Evaluates one condition for one interface. Unknown returns before the negation step, because the
// opposite of "may match" is still "may match"; flipping it would turn doubt into certainty.
Match Judge(const Condition& c, const std::string& interfaceName) {
    Match m = Match::Maybe;
    switch (c.kind) {
    case Condition::Kind::Always:
        m = Match::Yes;
        break;
    case Condition::Kind::Never:
        m = Match::No;
        break;
    case Condition::Kind::Unknown:
        return Match::Maybe;
    case Condition::Kind::InInterface:
        m = std::any_of(c.interfaces.begin(), c.interfaces.end(),
                        [&](const std::string& p) { return InterfaceMatches(p, interfaceName); })
                ? Match::Yes
                : Match::No;
        break;
    }
    if (c.negated)
        m = m == Match::Yes ? Match::No : Match::Yes;
    return m;
}

// The conditions of a rule are joined by "and": one No settles it, even after a Maybe, so the loop
// must not stop at the first Maybe. A rule without conditions matches everything and yields Yes.
Match JudgeAll(const std::vector<Condition>& conditions, const std::string& interfaceName) {
    Match all = Match::Yes;
    for (const Condition& c : conditions) {
        const Match m = Judge(c, interfaceName);
        if (m == Match::No)
            return Match::No;
        if (m == Match::Maybe)
            all = Match::Maybe;
    }
    return all;
}

// Where a walk through a chain may end: accepted, dropped, or back to the
// caller (returned or fallen off the end).
struct Paths {
    // More than one of these can be true at once, when a rule that only may match splits the walk
    // into several possible ends.
    bool accept = false;
    bool drop = false;
    bool back = false;
    std::string dropWhere;
    std::string unclearWhere;

    // Leaves out back on purpose: returning from a called chain means something different after a
    // jump than after a goto, so Walk handles it. The first place found is kept, so a message
    // names the earliest rule.
    void mergeEnds(const Paths& sub) {
        accept = accept || sub.accept;
        drop = drop || sub.drop;
        if (dropWhere.empty())
            dropWhere = sub.dropWhere;
        if (unclearWhere.empty())
            unclearWhere = sub.unclearWhere;
    }
};

// Follows the rules in order and collects every end the datagram might reach. A rule that surely
// matches ends the walk unless it is a jump whose chain may return; a rule that may match records
// its end and the walk goes on. walks is shared by the whole recursion and counts chains entered,
// not depth.
Paths Walk(const Ruleset& rules, const Chain& chain, const std::string& interfaceName, int depth,
           int& walks) {
    Paths p;
    if (depth > kMaxDepth) {
        // Setting both ends forces an Unclear verdict in JudgeBase, since merging never clears a
        // flag. This is also how a chain that jumps to itself ends.
        p.accept = p.drop = true;
        p.unclearWhere = chain.where + " (jumps nested too deep to follow)";
        return p;
    }
    // Two jumps at each of 16 levels would already mean 2^16 = 65536 walks at the last level
    // alone, so the depth limit does not bound the work.
    if (++walks > kMaxWalks) {
        p.accept = p.drop = true;
        p.unclearWhere = chain.where + " (too many jumps to follow)";
        return p;
    }
    for (const Rule& rule : chain.rules) {
        const Match m = JudgeAll(rule.conditions, interfaceName);
        // Rules without a verdict, such as plain counters or logging, are passed over before the
        // Maybe test, so an unreadable match on them does not make the outcome unclear.
        if (m == Match::No || rule.action == Action::None)
            continue;
        if (m == Match::Maybe && p.unclearWhere.empty())
            p.unclearWhere = rule.where;
        switch (rule.action) {
        case Action::Accept:
            p.accept = true;
            break;
        case Action::Drop:
            p.drop = true;
            if (p.dropWhere.empty())
                p.dropWhere = rule.where;
            break;
        case Action::Return:
            p.back = true;
            break;
        case Action::Jump:
        case Action::Goto: {
            const auto called = rules.called.find(rule.target);
            Paths sub;
            if (called == rules.called.end()) {
                // Any end is possible in a chain that is not known, so all three are set and the
                // walk goes on after a jump.
                sub.accept = sub.drop = sub.back = true;
                sub.unclearWhere = rule.where + " (its chain is not listed)";
            } else {
                sub = Walk(rules, called->second, interfaceName, depth + 1, walks);
            }
            p.mergeEnds(sub);
            // After a jump, a return continues with the next rule here. After a goto it skips the
            // rest of this chain and goes back to this chain's own caller.
            const bool goesOn = rule.action == Action::Jump && sub.back;
            if (rule.action == Action::Goto && sub.back)
                p.back = true;
            if (m == Match::Yes && !goesOn)
                return p;
            // Continues the loop over the rules, bypassing the Yes test below the switch, which
            // would end the walk even when the called chain can return.
            continue;
        }
        case Action::None:
            break;
        }
        if (m == Match::Yes)
            return p;
    }
    // The end of the list was reached, so the datagram may fall off this chain: a called chain
    // hands it back, and a base chain applies its policy.
    p.back = true;
    return p;
}

// Falling off a base chain, or returning from it, applies the policy. The verdict is certain only
// when a single kind of end remains; with both possible it is Unclear and names the first doubtful
// rule.
Verdict JudgeBase(const Ruleset& rules, const Chain& chain, const std::string& interfaceName) {
    // The budget of walks starts anew for each base chain.
    int walks = 0;
    Paths p = Walk(rules, chain, interfaceName, 0, walks);
    if (p.back) {
        if (chain.policy == Action::Drop) {
            p.drop = true;
            if (p.dropWhere.empty())
                p.dropWhere = "the drop policy of " + chain.where;
        } else {
            p.accept = true;
        }
    }
    if (p.drop && !p.accept)
        return {Verdict::Kind::Dropped, p.dropWhere, chain.fix};
    if (p.accept && !p.drop)
        return {Verdict::Kind::Accepted, {}, {}};
    return {Verdict::Kind::Unclear, p.unclearWhere.empty() ? p.dropWhere : p.unclearWhere,
            chain.fix};
}

// "1901", "1900:1910", "1900-1910", "53,1901" (no protocol).
std::optional<bool> PortListHas(std::string_view list) {
    // A hit does not end the loop: an item that cannot be read makes the whole list unreadable,
    // even after a match. For "53,1901" the first item gives false, the second true, and the
    // result is true.
    bool has = false;
    size_t start = 0;
    while (start <= list.size()) {
        // min turns npos into the list's length for the last item; start then becomes length + 1,
        // which ends the loop. An empty list or a trailing comma yields an empty item and so
        // nullopt.
        const size_t comma = std::min(list.find(',', start), list.size());
        const std::string_view item = list.substr(start, comma - start);
        const size_t dash = item.find_first_of(":-");
        int low = 0, high = 0;
        // The whole text must be a number, so a service name such as "http", or "19x", is refused
        // instead of being read in part.
        const auto number = [](std::string_view text, int& out) {
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
            return error == std::errc() && end == text.data() + text.size() && !text.empty();
        };
        if (dash == std::string_view::npos) {
            if (!number(item, low))
                return std::nullopt;
            // A single port is treated as a range of one, so that one comparison serves both
            // forms.
            high = low;
        } else if (!number(item.substr(0, dash), low) || !number(item.substr(dash + 1), high)) {
            return std::nullopt;
        }
        has = has || (low <= kPort && kPort <= high);
        start = comma + 1;
    }
    return has;
}

// "1901/udp", "1900:1910/udp", "22/tcp", "53,1901", "80,443/tcp|1901/udp".
Match PortSpecHas(std::string_view spec) {
    // Parts are separated by '|', each with its own protocol. In "80,443/tcp|1901/udp" the tcp
    // part is skipped and the second gives Yes. A part without a protocol counts as covering UDP,
    // and an unreadable list gives Maybe at once.
    bool any = false;
    size_t start = 0;
    while (start <= spec.size()) {
        const size_t bar = std::min(spec.find('|', start), spec.size());
        std::string_view part = spec.substr(start, bar - start);
        // Advanced before the protocol test, because the continue there would otherwise examine
        // the same part forever.
        start = bar + 1;
        const size_t slash = part.find('/');
        if (slash != std::string_view::npos) {
            if (part.substr(slash + 1) != "udp")
                continue;
            part = part.substr(0, slash);
        }
        const auto has = PortListHas(part);
        if (!has)
            return Match::Maybe;
        any = any || *has;
    }
    return any ? Match::Yes : Match::No;
}

std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    std::istringstream in{std::string(text)};
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::string Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::istringstream in{std::string(text)};
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

// ---- nftables ----

// The elements of a match's right-hand side: a value, a list or an anonymous set.
std::vector<Json> Elements(const Json& right) {
    // A single value comes back as a list of one, so callers can loop over any of the forms.
    if (right.is_object() && right.contains("set") && right["set"].is_array())
        return right["set"].get<std::vector<Json>>();
    if (right.is_array())
        return right.get<std::vector<Json>>();
    return {right};
}

// Whether a set (== or in) holds value; Maybe for a named set or a form not read.
Match ElementsHold(const Json& right, const std::function<std::optional<bool>(const Json&)>& is) {
    // One element that cannot be judged makes the result Maybe, even if another one held. An empty
    // set holds nothing and gives No.
    bool held = false;
    for (const Json& e : Elements(right)) {
        const auto r = is(e);
        if (!r)
            return Match::Maybe;
        held = held || *r;
    }
    return held ? Match::Yes : Match::No;
}

// Applies the operator to the result of a set test. Comparisons such as "<" or ">" are not
// evaluated and become Unknown.
Condition FromMatch(Match m, const std::string& op) {
    if (m == Match::Maybe)
        return Unknown();
    if (op == "==" || op == "in")
        return Condition::Of(m);
    if (op == "!=")
        return Condition::Of(m == Match::Yes ? Match::No : Match::Yes);
    return Unknown();
}

// Reads a plain number or a range object: {"range": [1900, 1910]} includes 1901. Other forms, such
// as a service name, return nullopt, which ElementsHold turns into Maybe.
std::optional<bool> IsPort(const Json& e) {
    if (e.is_number_integer())
        return e.get<int>() == kPort;
    if (e.is_object() && e.contains("range") && e["range"].is_array() && e["range"].size() == 2 &&
        e["range"][0].is_number_integer() && e["range"][1].is_number_integer())
        return e["range"][0].get<int>() <= kPort && kPort <= e["range"][1].get<int>();
    return std::nullopt;
}

// Builds the element test for ElementsHold. A string outside names is a definite no; a number
// counts only if the caller gave one to compare with, and any other element is undecided. The
// names are moved into the lambda, so it can outlive this call.
std::function<std::optional<bool>(const Json&)> IsOneOf(std::set<std::string> names,
                                                        std::optional<int> number = {}) {
    return [names = std::move(names), number](const Json& e) -> std::optional<bool> {
        if (e.is_string())
            return names.contains(e.get<std::string>());
        if (e.is_number_integer() && number)
            return e.get<int>() == *number;
        return std::nullopt;
    };
}

// Translates one nft match into a condition on the expected datagram: IPv4, UDP, with kPort as
// both source and destination port, in a new connection. Fields outside that picture, such as
// addresses, become Unknown.
Condition NftMatch(const Json& match) {
    const std::string op = match.value("op", "");
    // The conditional yields a temporary Json whose lifetime the reference extends, so a missing
    // side is a null value that the contains tests below reject.
    const Json& left = match.contains("left") ? match["left"] : Json();
    const Json& right = match.contains("right") ? match["right"] : Json();
    if (right.is_string() && right.get<std::string>().starts_with("@"))
        return Unknown(); // a named set: its elements are not read
    if (left.contains("payload")) {
        const Json& payload = left["payload"];
        const std::string protocol = payload.value("protocol", "");
        const std::string field = payload.value("field", "");
        if (protocol == "udp" || protocol == "th") {
            if (field == "dport" || field == "sport")
                return FromMatch(ElementsHold(right, IsPort), op);
            return Unknown();
        }
        // 17 is the protocol number of UDP, for listings that print numbers in place of names.
        if (protocol == "ip" && field == "protocol")
            return FromMatch(ElementsHold(right, IsOneOf({"udp"}, 17)), op);
        static const std::set<std::string> absent{"ip6",     "tcp", "icmp", "icmpv6", "sctp",
                                                  "dccp",    "esp", "ah",   "comp",   "igmp",
                                                  "udplite", "gre", "arp"};
        // The operator is not consulted here: a rule with "tcp dport != 22" does not match a UDP
        // datagram either, since the header it reads is not there.
        if (absent.contains(protocol))
            return Condition::Of(Match::No); // a header this datagram does not have
        return Unknown();
    }
    if (left.contains("meta")) {
        const std::string key = left["meta"].value("key", "");
        if (key == "l4proto")
            return FromMatch(ElementsHold(right, IsOneOf({"udp"}, 17)), op);
        if (key == "nfproto")
            return FromMatch(ElementsHold(right, IsOneOf({"ipv4"}, 2)), op);
        if (key == "protocol")
            return FromMatch(ElementsHold(right, IsOneOf({"ip"})), op);
        if (key == "iifname" || key == "iif") {
            // The interface is not known until Judge runs, so the names are stored and "!=" is
            // kept as the negated flag instead of being resolved here.
            Condition c{Condition::Kind::InInterface, {}, op == "!="};
            for (const Json& e : Elements(right)) {
                // An interface given by something other than a name, such as an index, cannot be
                // compared with interfaceName.
                if (!e.is_string())
                    return Unknown();
                c.interfaces.push_back(e.get<std::string>());
            }
            if (op != "==" && op != "!=" && op != "in")
                return Unknown();
            return c;
        }
        return Unknown();
    }
    // The reply is judged as a new connection, so a rule for established and related traffic alone
    // does not match it.
    if (left.contains("ct") && left["ct"].value("key", "") == "state")
        return FromMatch(ElementsHold(right, IsOneOf({"new"})), op);
    return Unknown();
}

// The same key is used for chains and for jump targets, which stay within their own family and
// table. Both sides must build it here, or Walk finds no chain.
std::string NftChainKey(const std::string& family, const std::string& table,
                        const std::string& name) {
    return family + " " + table + " " + name;
}

// The command that lets the replies in at the top of a chain. nft takes no
// quoted table or chain name, so a name it would not read as it is, is named
// apart with what to add where, and no command holds it.
std::string NftInsertFix(const std::string& family, const std::string& table,
                         const std::string& chain) {
    // The family is put into the command unquoted, so it has to be one of nft's own words, just as
    // the table and chain must be plain names.
    static const std::set<std::string> families{"ip", "ip6", "inet", "arp", "bridge", "netdev"};
    if (families.contains(family) && NftPlainName(table) && NftPlainName(chain))
        return "sudo nft insert rule " + family + " " + table + " " + chain +
               " udp dport 1901 accept";
    return "insert the rule 'udp dport 1901 accept' at the top of the chain named " + chain +
           " in the " + family + " table named " + table +
           " (names that cannot be pasted into an nft command)";
}

// Collects the matches of a rule as conditions and its verdict as the action. A rule without an
// expression list keeps its default action and gets no conditions.
Rule NftRule(const Json& rule, const std::string& chainWhere) {
    Rule r;
    r.where = "rule handle " + std::to_string(rule.value("handle", 0)) + " in " + chainWhere;
    const std::string family = rule.value("family", "");
    const std::string table = rule.value("table", "");
    if (!rule.contains("expr") || !rule["expr"].is_array())
        return r;
    for (const Json& expr : rule["expr"]) {
        if (!expr.is_object() || expr.empty())
            continue;
        // Each expression is an object whose key names its kind, so the first entry holds both the
        // kind and its body.
        const std::string kind = expr.begin().key();
        const Json& body = expr.begin().value();
        if (kind == "match") {
            r.conditions.push_back(NftMatch(body));
        } else if (kind == "accept") {
            r.action = Action::Accept;
        } else if (kind == "drop" || kind == "reject") {
            r.action = Action::Drop;
        } else if (kind == "return") {
            r.action = Action::Return;
        } else if (kind == "jump" || kind == "goto") {
            r.action = kind == "jump" ? Action::Jump : Action::Goto;
            r.target = NftChainKey(family, table, body.is_object() ? body.value("target", "") : "");
        } else if (kind == "vmap" || kind == "queue") {
            // A verdict chosen by a map, or a program's: it may drop.
            r.conditions.push_back(Unknown());
            // Together with the Unknown condition this becomes a drop that may or may not happen,
            // and the walk goes on to the rules after it.
            r.action = Action::Drop;
        } else if (kind == "limit" || kind == "quota" || kind == "xt" || kind == "lookup" ||
                   kind == "set" || kind == "map" || kind == "synproxy") {
            // Whether the statement lets the datagram pass on to the verdict cannot be told from
            // the listing, so the verdict counts only as possible.
            r.conditions.push_back(Unknown());
        }
        // counter, log, mangle, notrack, ct and meta settings: no verdict, no match.
    }
    return r;
}

// ---- iptables ----

std::vector<std::string> ShellWords(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    // any records that quotes were seen, so that an empty quoted argument "" still becomes a word.
    // Blanks inside quotes do not split: --comment "a b" gives two words. A backslash takes the
    // next character literally, inside quotes too.
    bool quoted = false, any = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == '\\' && i + 1 < line.size()) {
            word += line[++i];
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (any || !word.empty())
                words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
        }
    }
    if (any || !word.empty())
        words.push_back(word);
    return words;
}

// Only the exact name counts: "NEW,ESTABLISHED" gives Yes and "RELATED,ESTABLISHED" gives No.
Condition CtStateHasNew(const std::string& states) {
    std::istringstream in(states);
    std::string state;
    while (std::getline(in, state, ','))
        if (state == "NEW")
            return Condition::Of(Match::Yes);
    return Condition::Of(Match::No);
}

// Reads one "-A CHAIN ..." line as ShellWords split it. chains holds the names of the existing
// chains, so that a target can be told to be a jump. Options that are not evaluated become Unknown
// conditions, never a sure match.
Rule IptablesRule(const std::vector<std::string>& words, const std::set<std::string>& chains,
                  const std::string& line) {
    Rule r;
    r.where = "the iptables rule '" + line + "'";
    bool negate = false;
    // The first two words are "-A" and the chain name, which the caller has already checked.
    for (size_t i = 2; i < words.size(); ++i) {
        const std::string& w = words[i];
        const bool hasValue = i + 1 < words.size();
        const std::string value = hasValue ? words[i + 1] : std::string();
        if (w == "!") {
            // The continue skips the reset at the end of the loop body, so the mark reaches the
            // option that follows and no further.
            negate = true;
            continue;
        }
        if ((w == "-i" || w == "--in-interface") && hasValue) {
            r.conditions.push_back({Condition::Kind::InInterface, {value}, negate});
            ++i;
        } else if ((w == "-p" || w == "--protocol") && hasValue) {
            // Any other protocol makes the rule a sure non-match, so its remaining conditions
            // cannot change the result.
            const bool udp = value == "udp" || value == "17" || value == "all";
            r.conditions.push_back(Negated(Condition::Of(udp ? Match::Yes : Match::No), negate));
            ++i;
        } else if ((w == "--dport" || w == "--sport" || w == "--dports" || w == "--sports" ||
                    w == "--ports" || w == "--destination-port" || w == "--source-port") &&
                   hasValue) {
            const auto has = PortListHas(value);
            r.conditions.push_back(
                Negated(has ? Condition::Of(*has ? Match::Yes : Match::No) : Unknown(), negate));
            ++i;
        } else if ((w == "--ctstate" || w == "--state") && hasValue) {
            r.conditions.push_back(Negated(CtStateHasNew(value), negate));
            ++i;
        } else if ((w == "-m" || w == "--match") && hasValue) {
            static const std::set<std::string> read{"udp",   "tcp",       "multiport",
                                                    "state", "conntrack", "comment"};
            // The modules listed as read add no condition by themselves; their options do. Any
            // other module may restrict the rule in ways not evaluated here.
            if (!read.contains(value))
                r.conditions.push_back(Unknown());
            ++i;
        } else if (w == "--comment" && hasValue) {
            ++i;
        } else if ((w == "-j" || w == "--jump" || w == "-g" || w == "--goto") && hasValue) {
            // A target that is neither a verdict nor a known chain, such as LOG, leaves the
            // default action in place.
            if (value == "ACCEPT")
                r.action = Action::Accept;
            else if (value == "DROP" || value == "REJECT")
                r.action = Action::Drop;
            else if (value == "RETURN")
                r.action = Action::Return;
            else if (chains.contains(value)) {
                r.action = (w == "-g" || w == "--goto") ? Action::Goto : Action::Jump;
                r.target = value;
            }
            // Anything after the target is its own options (--reject-with ...).
            break;
        } else if (w.starts_with("-")) {
            // Addresses and matches not read here: the rule may or may not match.
            r.conditions.push_back(Unknown());
            if (hasValue && !value.starts_with("-") && value != "!")
                ++i;
        }
        negate = false;
    }
    return r;
}

// ---- ufw ----

// The columns of a ufw status row, split on runs of two or more blanks.
std::vector<std::string> Columns(const std::string& line) {
    // Single blanks stay inside a column: "1901/udp    ALLOW IN    Anywhere" gives "1901/udp",
    // "ALLOW IN" and "Anywhere". Empty columns are not kept.
    std::vector<std::string> columns;
    size_t start = 0;
    while (start < line.size()) {
        size_t gap = line.find("  ", start);
        if (gap == std::string::npos)
            gap = line.size();
        const std::string column = Trimmed(std::string_view(line).substr(start, gap - start));
        if (!column.empty())
            columns.push_back(column);
        start = line.find_first_not_of(' ', gap);
        if (start == std::string::npos)
            break;
    }
    return columns;
}

// A destination column: "1901/udp", "Anywhere", "OpenSSH", "10.0.0.5 1901/udp",
// each perhaps with " on eth0".
void UfwDestination(std::string to, const std::map<std::string, std::string>& appPorts, Rule& r) {
    // Taken off first, so that the tests below see the bare destination: "Anywhere on eth0" leaves
    // "Anywhere" and a condition on eth0.
    if (const size_t on = to.find(" on "); on != std::string::npos) {
        r.conditions.push_back({Condition::Kind::InInterface, {to.substr(on + 4)}, false});
        to = to.substr(0, on);
    }
    if (to == "Anywhere")
        return;
    const auto words = Words(to);
    const auto isAddress = [](const std::string& w) {
        return !w.empty() && std::isdigit(static_cast<unsigned char>(w[0])) &&
               w.find('.') != std::string::npos;
    };
    if (!words.empty() && isAddress(words[0])) {
        r.conditions.push_back(Unknown()); // an address of this host, or not
        if (words.size() == 2)
            r.conditions.push_back(Condition::Of(PortSpecHas(words[1])));
        return;
    }
    if (!to.empty() && std::isdigit(static_cast<unsigned char>(to[0]))) {
        r.conditions.push_back(Condition::Of(PortSpecHas(to)));
        return;
    }
    // What remains is an application profile name. Velqor's own profile is taken to cover the port
    // without a lookup; a name missing from appPorts stays Unknown.
    const auto ports = appPorts.find(to);
    if (to == "Velqor")
        r.conditions.push_back(Condition::Of(Match::Yes));
    else if (ports != appPorts.end())
        r.conditions.push_back(Condition::Of(PortSpecHas(ports->second)));
    else
        r.conditions.push_back(Unknown());
}

} // namespace

// Wraps a result that does not depend on the interface, so that it can stand in a rule's list
// beside interface conditions.
Condition Condition::Of(Match match) {
    switch (match) {
    case Match::Yes:
        return {Kind::Always, {}, false};
    case Match::No:
        return {Kind::Never, {}, false};
    case Match::Maybe:
        break;
    }
    return {Kind::Unknown, {}, false};
}

// A datagram has to pass every base chain, so one certain drop decides at once, even after an
// unclear chain. Otherwise the first unclear verdict is returned, and a default Verdict if there
// is none.
Verdict Judge(const Ruleset& rules, const std::string& interfaceName) {
    std::optional<Verdict> unclear;
    for (const Chain& chain : rules.base) {
        Verdict v = JudgeBase(rules, chain, interfaceName);
        if (v.kind == Verdict::Kind::Dropped)
            return v;
        if (v.kind == Verdict::Kind::Unclear && !unclear)
            unclear = std::move(v);
    }
    return unclear.value_or(Verdict{});
}

// Works in two passes over the same array: chains first, then rules, so that a rule finds its
// chain wherever it stands in the list. Rules keep their listed order, on which Walk depends.
// Returns nullopt if the text is not JSON of the expected shape.
std::optional<Ruleset> ParseNftJson(std::string_view text,
                                    const std::vector<std::string>& skipTables) {
    // With false as the last argument, a syntax error gives a discarded value instead of an
    // exception.
    const Json document = Json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object() || !document.contains("nftables") ||
        !document["nftables"].is_array())
        return std::nullopt;
    // Entries of skipTables have the form "family table", with one blank, such as "ip filter".
    const auto skipped = [&](const Json& item) {
        const std::string table = item.value("family", "") + " " + item.value("table", "");
        return std::find(skipTables.begin(), skipTables.end(), table) != skipTables.end();
    };
    Ruleset rules;
    // Holds indexes, not pointers, because rules.base may move its chains in memory while it still
    // grows.
    std::map<std::string, size_t> baseIndex; // key -> index in rules.base
    for (const Json& item : document["nftables"]) {
        if (!item.is_object() || !item.contains("chain"))
            continue;
        const Json& c = item["chain"];
        if (skipped(c))
            continue;
        const std::string family = c.value("family", "");
        const std::string table = c.value("table", "");
        const std::string name = c.value("name", "");
        const std::string key = NftChainKey(family, table, name);
        Chain chain;
        chain.where = "the nftables chain '" + key + "'";
        const std::string hook = c.value("hook", "");
        // Only filter chains that an incoming IPv4 packet passes count as base chains. prerouting
        // is included since a drop there comes before input is reached.
        const bool base = (family == "ip" || family == "inet") && c.value("type", "") == "filter" &&
                          (hook == "input" || hook == "prerouting");
        if (base) {
            chain.policy = c.value("policy", "accept") == "drop" ? Action::Drop : Action::Accept;
            chain.fix = NftInsertFix(family, table, name);
            baseIndex[key] = rules.base.size();
            rules.base.push_back(std::move(chain));
        } else if (!c.contains("hook")) {
            // Chains without a hook run only when another chain jumps to them. Hooked chains that
            // are not base chains are stored nowhere, so the second pass leaves out their rules.
            rules.called[key] = std::move(chain);
        }
    }
    for (const Json& item : document["nftables"]) {
        if (!item.is_object() || !item.contains("rule"))
            continue;
        const Json& r = item["rule"];
        if (skipped(r))
            continue;
        const std::string key =
            NftChainKey(r.value("family", ""), r.value("table", ""), r.value("chain", ""));
        // Pointers can be held here because neither container gains an element during this pass.
        Chain* chain = nullptr;
        if (const auto b = baseIndex.find(key); b != baseIndex.end())
            chain = &rules.base[b->second];
        else if (const auto c = rules.called.find(key); c != rules.called.end())
            chain = &c->second;
        if (chain)
            chain->rules.push_back(NftRule(r, chain->where));
    }
    return rules;
}

// Reads lines of the form "-P", "-N" and "-A". INPUT becomes the single base chain; the others are
// kept for jumps. With skipUfw, ufw's own chains and the jumps into them are left out.
Ruleset ParseIptablesRules(std::string_view text, bool skipUfw) {
    const auto lines = Lines(text);
    // The names are gathered in a first pass, because IptablesRule must know them all to tell a
    // jump to a chain from an unknown target.
    std::set<std::string> chains;
    for (const auto& line : lines) {
        const auto words = ShellWords(line);
        if (words.size() >= 2 && (words[0] == "-N" || words[0] == "-P"))
            chains.insert(words[1]);
    }
    Ruleset rules;
    Chain input;
    input.where = "the iptables chain INPUT";
    input.fix = "sudo iptables -I INPUT -p udp --dport 1901 -j ACCEPT";
    bool ufwOwnsInput = false;
    for (const auto& line : lines) {
        const auto words = ShellWords(line);
        if (words.size() >= 3 && words[0] == "-P" && words[1] == "INPUT")
            input.policy = words[2] == "ACCEPT" ? Action::Accept : Action::Drop;
        if (words.size() < 2 || words[0] != "-A")
            continue;
        Rule rule = IptablesRule(words, chains, Trimmed(line));
        // A jump from INPUT to a ufw chain shows that ufw manages INPUT. This is noted before such
        // rules are dropped below.
        if (skipUfw && rule.target.starts_with("ufw"))
            ufwOwnsInput = ufwOwnsInput || words[1] == "INPUT";
        if (skipUfw && (words[1].starts_with("ufw") || rule.target.starts_with("ufw")))
            continue;
        if (words[1] == "INPUT") {
            input.rules.push_back(std::move(rule));
        } else {
            Chain& chain = rules.called[words[1]];
            chain.where = "the iptables chain " + words[1];
            chain.rules.push_back(std::move(rule));
        }
    }
    // ufw sets the policy of its INPUT chain; ufw's own status judges it.
    if (ufwOwnsInput)
        input.policy = Action::Accept;
    rules.base.push_back(std::move(input));
    return rules;
}

// Yes as soon as the target, a service or a port lets the reply in. Rich rules are not evaluated;
// they only turn the final No into Maybe.
Match FirewalldZoneAllows(std::string_view listing) {
    bool richRules = false;
    bool inRichRules = false;
    for (const auto& line : Lines(listing)) {
        const std::string text = Trimmed(line);
        const size_t colon = text.find(':');
        // Rich rules stand on lines of their own after the heading. One may contain a colon, for
        // instance in an address, so the "rule" prefix is tested as well. This has to run before
        // inRichRules is updated from the current line.
        if (inRichRules && !text.empty() &&
            (colon == std::string::npos || text.starts_with("rule")))
            richRules = true;
        if (colon == std::string::npos)
            continue;
        const std::string key = text.substr(0, colon);
        const auto values = Words(std::string_view(text).substr(colon + 1));
        inRichRules = key == "rich rules";
        if (inRichRules && !values.empty())
            richRules = true;
        if (key == "target" && !values.empty() && values[0] == "ACCEPT")
            return Match::Yes;
        if (key == "services" && std::find(values.begin(), values.end(), "velqor") != values.end())
            return Match::Yes;
        if (key == "ports")
            for (const auto& port : values)
                if (PortSpecHas(port) == Match::Yes)
                    return Match::Yes;
    }
    return richRules ? Match::Maybe : Match::No;
}

// Models ufw as a single base chain whose rules are the rows of the status table, in order, with
// the default incoming policy at the end. Returns nullopt unless a status line says active, so an
// inactive ufw is not taken for one that drops.
std::optional<Ruleset> ParseUfwStatus(std::string_view text,
                                      const std::map<std::string, std::string>& appPorts) {
    const auto lines = Lines(text);
    bool active = false;
    Chain chain;
    chain.where = "ufw's default incoming policy";
    chain.fix = "sudo ufw allow Velqor";
    chain.policy = Action::Drop; // ufw's default, unless it says otherwise
    bool inRules = false;
    for (const auto& line : lines) {
        if (line.starts_with("Status: "))
            active = Trimmed(line.substr(8)) == "active";
        if (line.starts_with("Default: ")) {
            const std::string defaults = line.substr(9);
            // The incoming default is the first one on the line, as in "deny (incoming), allow
            // (outgoing)", so the start of the text decides. The first word is also added to the
            // place named in a verdict.
            if (defaults.starts_with("allow"))
                chain.policy = Action::Accept;
            chain.where += " (" + defaults.substr(0, defaults.find(' ')) + ")";
        }
        // The dashed line under the headings marks the start of the rows; text before it is not
        // read as rules.
        if (line.starts_with("--")) {
            inRules = true;
            continue;
        }
        if (!inRules || Trimmed(line).empty())
            continue;
        const auto columns = Columns(line);
        // Rows marked (v6) do not apply to an IPv4 reply.
        if (columns.size() < 3 || line.find("(v6)") != std::string::npos)
            continue;
        const auto action = Words(columns[1]);
        // "ALLOW OUT" and "ALLOW FWD" concern other traffic. A lone "ALLOW" has no direction word
        // and is kept as an incoming rule.
        if (action.empty() || (action.size() > 1 && action[1] != "IN"))
            continue;
        Rule rule;
        rule.where = "the ufw rule '" + columns[0] + " " + columns[1] + " " + columns[2] + "'";
        UfwDestination(columns[0], appPorts, rule);
        if (columns[2] != "Anywhere")
            rule.conditions.push_back(Unknown()); // a module's address is not known
        if (action[0] == "ALLOW")
            rule.action = Action::Accept;
        else if (action[0] == "LIMIT") {
            rule.conditions.push_back(Unknown()); // accepted up to a rate
            rule.action = Action::Accept;
        } else if (action[0] == "DENY" || action[0] == "REJECT")
            rule.action = Action::Drop;
        chain.rules.push_back(std::move(rule));
    }
    if (!active)
        return std::nullopt;
    Ruleset rules;
    rules.base.push_back(std::move(chain));
    return rules;
}

// Returns each profile name in the table once, in order of appearance. "Anywhere" and "Velqor" are
// left out because UfwDestination handles them without a lookup, and ports and addresses because
// they start with a digit.
std::vector<std::string> UfwApplications(std::string_view text) {
    std::vector<std::string> names;
    bool inRules = false;
    for (const auto& line : Lines(text)) {
        if (line.starts_with("--")) {
            inRules = true;
            continue;
        }
        const auto columns = Columns(line);
        if (!inRules || columns.empty())
            continue;
        std::string to = columns[0];
        // The interface part is cut off before the suffix test, so "OpenSSH (v6) on eth0" also
        // ends up as "OpenSSH". The suffix " (v6)" is five characters long.
        to = to.substr(0, to.find(" on "));
        if (to.ends_with(" (v6)"))
            to.resize(to.size() - 5);
        if (!to.empty() && std::isalpha(static_cast<unsigned char>(to[0])) && to != "Anywhere" &&
            to != "Velqor" && std::find(names.begin(), names.end(), to) == names.end())
            names.push_back(to);
    }
    return names;
}

// Joins the indented lines under the "Port:" or "Ports:" heading with '|', the form PortSpecHas
// splits: "80,443/tcp" and "1901/udp" give "80,443/tcp|1901/udp". The first line that is blank or
// not indented ends the list, and without a heading the result is empty.
std::string UfwAppPorts(std::string_view info) {
    std::string ports;
    bool inPorts = false;
    for (const auto& line : Lines(info)) {
        if (line.starts_with("Port"))
            inPorts = true;
        else if (inPorts && line.starts_with("  ") && !Trimmed(line).empty())
            ports += (ports.empty() ? "" : "|") + Trimmed(line);
        else if (inPorts)
            break;
    }
    return ports;
}

} // namespace velqor::diagnose::firewall
