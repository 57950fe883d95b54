/*
 * Decides how words and names may stand in shell commands, nft commands and sysctl keys. The
 * functions share no state and depend on their arguments alone, apart from a fixed table of words.
 * They differ in how they treat a difficult name: ShellQuoted wraps it, NftPlainName just answers
 * no, and SysctlInterfaceKey rewrites dots but gives nullopt for characters it cannot carry.
 */
#include "ShellQuoting.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace velqor::diagnose {

// A plain word comes back unchanged, which keeps common commands readable. An empty word is not
// plain and becomes '', or it would vanish from the command line.
std::string ShellQuoted(std::string_view word) {
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) ||
               std::string_view("@%+=:,./_-").find(c) != std::string_view::npos;
    });
    if (plain)
        return std::string(word);
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so a quote closes them, stands in double quotes
    // and opens them again: it's becomes 'it'"'"'s'.
    for (char c : word)
        quoted += c == '\'' ? std::string("'\"'\"'") : std::string(1, c);
    return quoted + "'";
}

namespace {

// The words nft 1.0.6 refuses as a table's or a chain's name, each tried with
// "nft -c add table inet WORD": sorted, for binary search.
constexpr std::string_view kNftWords[] = {
    "accept",   "add",        "ah",       "all",         "and",      "arp",      "bridge",
    "cgroup",   "chain",      "comment",  "comp",        "constant", "continue", "counter",
    "cpu",      "create",     "ct",       "day",         "dccp",     "define",   "delete",
    "describe", "device",     "devices",  "dnat",        "drop",     "dst",      "dup",
    "dynamic",  "ecn",        "element",  "elements",    "esp",      "ether",    "exists",
    "expires",  "export",     "exthdr",   "fib",         "flags",    "flow",     "flowtable",
    "flush",    "frag",       "fwd",      "gc-interval", "get",      "goto",     "handle",
    "hbh",      "hook",       "hour",     "ibriport",    "ibrname",  "icmp",     "icmpv6",
    "igmp",     "iif",        "iifgroup", "iifname",     "iiftype",  "import",   "include",
    "index",    "inet",       "insert",   "interval",    "ip",       "ip6",      "ipsec",
    "jhash",    "jump",       "limit",    "list",        "log",      "lt",       "map",
    "mark",     "masquerade", "meta",     "meter",       "mh",       "missing",  "monitor",
    "netdev",   "nftrace",    "not",      "notrack",     "numgen",   "obriport", "obrname",
    "offload",  "oif",        "oifgroup", "oifname",     "oiftype",  "or",       "osf",
    "pkttype",  "policy",     "position", "priority",    "queue",    "quota",    "random",
    "redefine", "redirect",   "reject",   "rename",      "replace",  "reset",    "return",
    "rt",       "rt0",        "rt2",      "rtclassid",   "rule",     "ruleset",  "sctp",
    "secmark",  "set",        "size",     "skgid",       "skuid",    "snat",     "socket",
    "srh",      "symhash",    "synproxy", "table",       "tcp",      "th",       "time",
    "timeout",  "tproxy",     "type",     "typeof",      "udp",      "udplite",  "undefine",
    "update",   "vlan",       "vmap",     "xt"};
// A word added out of order stops the build here; binary_search could otherwise miss words that
// are in the table.
static_assert(std::is_sorted(std::begin(kNftWords), std::end(kNftWords)));

} // namespace

// True for a name that nft takes without quotes: a letter or underscore first, then also digits,
// '-', '.' and '/'. "my-table" passes, "2nd" fails on its first character and "drop" fails as a
// word of nft. The comparison minds case, so "Drop" passes.
bool NftPlainName(std::string_view name) {
    const auto letter = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const bool plain =
        !name.empty() && letter(name[0]) && std::all_of(name.begin(), name.end(), [&](char c) {
            return letter(c) || digit(c) || c == '-' || c == '.' || c == '/';
        });
    return plain && !std::binary_search(std::begin(kNftWords), std::end(kNftWords), name);
}

std::optional<std::string> SysctlInterfaceKey(std::string_view name, std::string_view leaf) {
    // A slash is refused because it is what a dot turns into below, so the two could not be told
    // apart. An equals sign or white space would break up a "key=value" setting.
    if (name.empty() || name.find_first_of("=/ \t\n\r\v\f") != std::string_view::npos)
        return std::nullopt;
    std::string key = "net.ipv4.conf.";
    // Dots separate the parts of a sysctl key, so a dot inside the name is written as a slash:
    // "eth0.100" with the leaf "rp_filter" gives "net.ipv4.conf.eth0/100.rp_filter".
    for (char c : name)
        key += c == '.' ? '/' : c;
    return key + "." + std::string(leaf);
}

} // namespace velqor::diagnose
