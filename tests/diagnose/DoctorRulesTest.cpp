// doctor's judgement of what it reads, without a network: firewall rules as nft,
// iptables, ufw and firewalld print them, routes, ss, the queue and rp_filter.

#include "Doctor.h"
#include "FirewallRules.h"

#include "TextParsers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>

namespace velqor::diagnose {
namespace {

using firewall::Match;
using firewall::Verdict;
using Kind = Verdict::Kind;

// An nftables ruleset as `nft -j list ruleset` prints it: one inet table "t"
// with the input chain "in" (policy as given) and the regular chain "sub"; each
// rule is the JSON of its expressions, numbered from handle 2 on.
std::string Nft(const std::string& policy, const std::vector<std::string>& inRules,
                const std::vector<std::string>& subRules = {}) {
    // The array starts with the metainfo, table and chain objects, so it is not empty when rules
    // are added and each rule can bring its own leading comma. The chain "sub" has no hook and no
    // policy: packets reach it only through a jump from another chain, and falling off its end
    // returns to the caller.
    std::string items =
        R"({"metainfo": {"json_schema_version": 1}},)"
        R"({"table": {"family": "inet", "name": "t", "handle": 1}},)"
        R"({"chain": {"family": "inet", "table": "t", "name": "in", "handle": 1,)"
        R"( "type": "filter", "hook": "input", "prio": 0, "policy": ")" +
        policy +
        R"("}},)"
        R"({"chain": {"family": "inet", "table": "t", "name": "sub", "handle": 9}})";
    // One counter serves both chains, and the rules of "in" are numbered before those of "sub".
    // With one rule in "in" (handle 2), the first rule of "sub" is handle 3 and the second handle
    // 4. Cases that look for a handle in the verdict depend on this order.
    int handle = 2;
    const auto add = [&](const std::string& chain, const std::string& expr) {
        items += R"(,{"rule": {"family": "inet", "table": "t", "chain": ")" + chain +
                 R"(", "handle": )" + std::to_string(handle++) + R"(, "expr": [)" + expr + "]}}";
    };
    for (const auto& r : inRules)
        add("in", r);
    for (const auto& r : subRules)
        add("sub", r);
    // The expressions are pasted in as text, so a malformed rule string makes the whole ruleset
    // unreadable and the case stops at the parse check.
    return R"({"nftables": [)" + items + "]}";
}

// Both sides are JSON text and are pasted unquoted: 1901 stays a number, while a name has to bring
// its own quotes, as in R"("eth*")". The operator is a plain word and gets its quotes here. The
// result is one expression without a verdict; the caller joins it to others with commas, the
// verdict last.
std::string NftMatch(const std::string& left, const std::string& right,
                     const std::string& op = "==") {
    return R"({"match": {"op": ")" + op + R"(", "left": )" + left + R"(, "right": )" + right + "}}";
}
// Fragments for the left side of NftMatch. The protocol is part of the payload expression, so a
// dport match built from this one is about UDP alone and a separate protocol match is not needed.
const std::string kUdpDport = R"({"payload": {"protocol": "udp", "field": "dport"}})";
const std::string kTcpDport = R"({"payload": {"protocol": "tcp", "field": "dport"}})";
const std::string kIifname = R"({"meta": {"key": "iifname"}})";
const std::string kCtState = R"({"ct": {"key": "state"}})";
const std::string kSaddr = R"({"payload": {"protocol": "ip", "field": "saddr"}})";
// Verdicts as nft prints them: accept and drop carry null, reject carries an object with its
// details. They end a rule's expression list and apply only when the matches before them hold.
const std::string kAccept = R"({"accept": null})";
const std::string kDrop = R"({"drop": null})";
const std::string kReject = R"({"reject": {"type": "icmpx", "expr": "port-unreachable"}})";

// One ruleset, the adapter the reply arrives on and the verdict expected of it. An empty where
// checks nothing, because find("") succeeds at position 0; the accepted cases use that.
struct RulesCase {
    const char* name;
    std::string format; // "nft" or "iptables"
    std::string text;
    std::string interfaceName;
    Kind expected;
    std::string where; // part of the verdict's where
};

// GoogleTest finds this overload through the argument's namespace, so it has to stay in the same
// namespace as RulesCase. Without it a failing case would be printed as the raw bytes of the
// struct.
void PrintTo(const RulesCase& c, std::ostream* os) {
    *os << c.name;
}

class FirewallVerdict : public ::testing::TestWithParam<RulesCase> {};

// Both formats end up in the same Ruleset type, so one Judge call and one set of expectations
// serve them. A format other than "nft" is read as iptables text, so a misspelt one would go to
// the wrong parser.
TEST_P(FirewallVerdict, JudgesAModulesReply) {
    const RulesCase& c = GetParam();
    firewall::Ruleset rules;
    if (c.format == "nft") {
        const auto parsed = firewall::ParseNftJson(c.text);
        // An ASSERT, not an EXPECT: the next line dereferences the result, and that must not
        // happen when parsing gave nothing.
        ASSERT_TRUE(parsed) << c.text;
        rules = *parsed;
    } else {
        rules = firewall::ParseIptablesRules(c.text);
    }
    const Verdict v = firewall::Judge(rules, c.interfaceName);
    EXPECT_EQ(v.kind, c.expected) << v.where;
    EXPECT_NE(v.where.find(c.where), std::string::npos) << v.where;
    // A drop that is certain has to come with a fix that names the port. Accepted and unclear
    // verdicts are not checked for one.
    if (v.kind == Kind::Dropped) {
        EXPECT_NE(v.fix.find("1901"), std::string::npos) << v.fix;
    }
}

// The last argument turns each case's name into the test's name, so names must be unique and made
// of letters and digits. Expected kinds follow one pattern: a rule that surely matches port 1901
// over UDP decides, a rule that surely does not is passed over, and one that hangs on something
// unknown, such as the source address or a rate limit, makes the verdict Unclear when its outcome
// could differ from what follows.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirewallVerdict,
    ::testing::Values(
        RulesCase{"NftRuleDrops", "nft", Nft("accept", {NftMatch(kUdpDport, "1901") + "," + kDrop}),
                  "eth0", Kind::Dropped, "rule handle 2 in the nftables chain 'inet t in'"},
        // A broadcast reply is new to conntrack: the established rule does not let it in.
        RulesCase{
            "NftPolicyDropsWhatEstablishedLetsPass", "nft",
            Nft("drop", {NftMatch(kCtState, R"(["established", "related"])", "in") + "," + kAccept,
                         NftMatch(kTcpDport, "22") + "," + kAccept}),
            "eth0", Kind::Dropped, "the drop policy of the nftables chain 'inet t in'"},
        RulesCase{"NftRangeInASetAccepts", "nft",
                  Nft("drop", {NftMatch(kUdpDport, R"({"set": [{"range": [1900, 1902]}, 53]})") +
                               "," + kAccept}),
                  "eth0", Kind::Accepted, ""},
        RulesCase{"NftAcceptOnTheAdapterItNames", "nft",
                  Nft("drop", {NftMatch(kIifname, R"("eth*")") + "," + NftMatch(kUdpDport, "1901") +
                               "," + kAccept}),
                  "eth0", Kind::Accepted, ""},
        RulesCase{"NftAcceptOnAnotherAdapterOnly", "nft",
                  Nft("drop", {NftMatch(kIifname, R"("eth*")") + "," + NftMatch(kUdpDport, "1901") +
                               "," + kAccept}),
                  "wlan0", Kind::Dropped, "drop policy"},
        RulesCase{"NftOtherPortsAndProtocolsAreNotIt", "nft",
                  Nft("accept", {NftMatch(kTcpDport, "1901") + "," + kDrop,
                                 NftMatch(kUdpDport, "1901", "!=") + "," + kReject}),
                  "eth0", Kind::Accepted, ""},
        // Whether the module's address is in 10/8 cannot be known.
        RulesCase{"NftJumpToAChainThatMayReturnBeforeADrop", "nft",
                  Nft("accept", {R"({"jump": {"target": "sub"}})"},
                      {NftMatch(kSaddr, R"({"prefix": {"addr": "10.0.0.0", "len": 8}})") + "," +
                           R"({"return": null})",
                       NftMatch(kUdpDport, "1901") + "," + kDrop}),
                  "eth0", Kind::Unclear, "rule handle 3 in the nftables chain 'inet t sub'"},
        RulesCase{"NftRateLimitedAcceptBeforeADropPolicy", "nft",
                  Nft("drop",
                      {R"({"limit": {"rate": 5, "per": "second"}})" + std::string(",") + kAccept}),
                  "eth0", Kind::Unclear, "rule handle 2"},
        RulesCase{"IptablesAcceptsThePortBeforeTheDropPolicy", "iptables",
                  "-P INPUT DROP\n-P FORWARD ACCEPT\n-A INPUT -i lo -j ACCEPT\n"
                  "-A INPUT -p udp -m udp --dport 1901 -j ACCEPT\n",
                  "eth0", Kind::Accepted, ""},
        RulesCase{"IptablesDropPolicyWithoutTheirPort", "iptables",
                  "-P INPUT DROP\n-A INPUT -i lo -j ACCEPT\n"
                  "-A INPUT -m conntrack --ctstate RELATED,ESTABLISHED -j ACCEPT\n"
                  "-A INPUT -p tcp -m tcp --dport 22 -j ACCEPT\n",
                  "eth0", Kind::Dropped, "the drop policy of the iptables chain INPUT"},
        RulesCase{"IptablesUserChainRejectsAPortRange", "iptables",
                  "-P INPUT ACCEPT\n-N blocked\n-A INPUT -p udp -j blocked\n"
                  "-A blocked -m comment --comment \"no discovery\" -p udp -m multiport "
                  "--dports 1900:1902,5353 -j REJECT --reject-with icmp-port-unreachable\n",
                  "eth0", Kind::Dropped, "--dports 1900:1902,5353"},
        RulesCase{"IptablesDropFromSomeAddresses", "iptables",
                  "-P INPUT ACCEPT\n-A INPUT -s 10.0.0.0/8 -j DROP\n", "eth0", Kind::Unclear,
                  "-s 10.0.0.0/8"},
        RulesCase{"IptablesNegatedInterface", "iptables",
                  "-P INPUT ACCEPT\n-A INPUT ! -i eth+ -p udp --dport 1901 -j DROP\n", "eth0",
                  Kind::Accepted, ""},
        // Jumps that may or may not apply, six to a chain: judged in bounded time.
        RulesCase{"IptablesJumpsThatFanOutAreNotFollowedForever", "iptables",
                  "-P INPUT ACCEPT\n-N fan\n-A INPUT -j fan\n" +
                      [] {
                          // The chain jumps to itself six times, and the source match leaves each
                          // jump undecided. Following every branch would take 6 paths at the first
                          // level, 36 at the second, 216 at the third and so on, so Judge needs a
                          // bound on its work. The case passes only if it gives up with Unclear
                          // instead of running on.
                          std::string rules;
                          for (int i = 0; i < 6; ++i)
                              rules += "-A fan -s 10.0.0.0/8 -j fan\n";
                          return rules;
                      }(),
                  "eth0", Kind::Unclear, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The same text is judged twice. Read whole, its drop policy decides; with "inet t" (family, a
// space, the table name) in the skip list, no chain is left to drop anything and the verdict turns
// to Accepted. Text that is not JSON gives no ruleset at all, which must not be mistaken for an
// empty one that accepts.
TEST(FirewallRules, TablesLeftToTheirOwnToolAreSkipped) {
    const std::string text = Nft("drop", {});
    EXPECT_EQ(firewall::Judge(*firewall::ParseNftJson(text), "eth0").kind, Kind::Dropped);
    EXPECT_EQ(firewall::Judge(*firewall::ParseNftJson(text, {"inet t"}), "eth0").kind,
              Kind::Accepted);
    EXPECT_FALSE(firewall::ParseNftJson("Error: Operation not permitted"));
}

// The default here denies incoming traffic, so a row that does not match the reply ends in
// Dropped. Rows are appended right after the dashed line, which is why the text ends with a
// newline.
const std::string kUfwHead = "Status: active\nLogging: on (low)\n"
                             "Default: deny (incoming), allow (outgoing), disabled (routed)\n"
                             "New profiles: skip\n\n"
                             "To                         Action      From\n"
                             "--                         ------      ----\n";

TEST(FirewallRules, UfwRulesInOrderThenItsDefault) {
    const std::map<std::string, std::string> apps{{"OpenSSH", "22/tcp"}};
    // EXPECT_TRUE lets the test go on after a failed parse, so the return guards the dereference
    // itself. Unclear then also fails the comparisons that expect Accepted or Dropped.
    const auto judge = [&](const std::string& rows, const std::string& adapter = "eth0") {
        const auto rules = firewall::ParseUfwStatus(kUfwHead + rows, apps);
        EXPECT_TRUE(rules);
        return rules ? firewall::Judge(*rules, adapter).kind : Kind::Unclear;
    };
    // The name is looked up in apps and becomes 22/tcp, which does not cover 1901 over UDP, so the
    // default decides.
    EXPECT_EQ(judge("OpenSSH                    ALLOW IN    Anywhere\n"), Kind::Dropped);
    // Velqor is missing from apps and still lets the reply in: this profile name is recognised
    // without a lookup of its ports.
    EXPECT_EQ(judge("Velqor                     ALLOW IN    Anywhere\n"), Kind::Accepted);
    EXPECT_EQ(judge("1900:1910/udp              ALLOW IN    Anywhere\n"), Kind::Accepted);
    EXPECT_EQ(judge("1901/tcp                   ALLOW IN    Anywhere\n"), Kind::Dropped);
    EXPECT_EQ(judge("1901/udp on eth1           ALLOW IN    Anywhere\n"), Kind::Dropped);
    // The same row as above it, judged for the adapter it names. For eth0 the row does not apply
    // and the default denies.
    EXPECT_EQ(judge("1901/udp on eth1           ALLOW IN    Anywhere\n", "eth1"), Kind::Accepted);
    EXPECT_EQ(judge("1901                       ALLOW IN    192.168.0.0/24\n"), Kind::Unclear);
    // The first rule that matches decides.
    EXPECT_EQ(judge("1901/udp                   DENY IN     Anywhere\n"
                    "Velqor                     ALLOW IN    Anywhere\n"),
              Kind::Dropped);
    // IPv6 rows and outgoing rules do not let an IPv4 reply in.
    EXPECT_EQ(judge("Velqor (v6)                ALLOW IN    Anywhere (v6)\n"
                    "1901/udp                   ALLOW OUT   Anywhere\n"),
              Kind::Dropped);

    // Inactive ufw gives no ruleset, so its default policy cannot be judged as if it were in
    // force.
    EXPECT_FALSE(firewall::ParseUfwStatus("Status: inactive\n"));
    // A profile name may contain spaces, so it cannot be cut at the first one: "Apache Full on
    // eth0" loses only the adapter part.
    EXPECT_EQ(firewall::UfwApplications(kUfwHead + "OpenSSH                    ALLOW IN    "
                                                   "Anywhere\nApache Full on eth0        ALLOW "
                                                   "IN    Anywhere\n"),
              (std::vector<std::string>{"OpenSSH", "Apache Full"}));
    // The port lines are trimmed and joined with "|", which gives one string for a profile that
    // opens several ports. The map handed to ParseUfwStatus holds such strings as its values.
    EXPECT_EQ(firewall::UfwAppPorts("Profile: Apache Full\nTitle: Web Server\n\nPorts:\n  80/tcp\n"
                                    "  443/tcp\n"),
              "80/tcp|443/tcp");
}

TEST(FirewallRules, FirewalldZoneListing) {
    // Services and ports are space-separated lists on their own lines, and may be empty. Rich
    // rules follow their heading on lines of their own, so the caller passes them with the leading
    // tab and the newline.
    const auto zone = [](const std::string& target, const std::string& services,
                         const std::string& ports, const std::string& rich = "") {
        return "public (active)\n  target: " + target +
               "\n  icmp-block-inversion: no\n  interfaces: eth0\n  sources: \n  services: " +
               services + "\n  ports: " + ports +
               "\n  protocols: \n  forward: yes\n  masquerade: no\n  forward-ports: \n"
               "  source-ports: \n  icmp-blocks: \n  rich rules: \n" +
               rich;
    };
    // With target "default", something in the zone has to let the reply in, and neither of these
    // services does.
    EXPECT_EQ(firewall::FirewalldZoneAllows(zone("default", "dhcpv6-client ssh", "")), Match::No);
    EXPECT_EQ(firewall::FirewalldZoneAllows(zone("default", "ssh velqor", "")), Match::Yes);
    // The second entry of the list matches: 1901 lies in 1900-1910 and the protocol is udp. The
    // first entry must not end the search.
    EXPECT_EQ(firewall::FirewalldZoneAllows(zone("default", "ssh", "8080/tcp 1900-1910/udp")),
              Match::Yes);
    EXPECT_EQ(firewall::FirewalldZoneAllows(zone("default", "ssh", "1901/tcp")), Match::No);
    // The ACCEPT target lets in what no rule names, so empty lists are enough for Yes.
    EXPECT_EQ(firewall::FirewalldZoneAllows(zone("ACCEPT", "", "")), Match::Yes);
    EXPECT_EQ(
        firewall::FirewalldZoneAllows(zone(
            "default", "ssh", "", "\trule family=\"ipv4\" source address=\"10.0.0.0/8\" accept\n")),
        Match::Maybe);
}

// The third member is true for the name "lo" alone; it marks the loopback adapter that several
// checks treat differently. Members after it keep their defaults.
net::HostAddress Adapter(const std::string& name, const std::string& address) {
    return {ParseDottedQuad(address), name, name == "lo"};
}

TEST(DoctorChecks, AdaptersAreTheOnesASearchUses) {
    const net::HostAddress eth0 = Adapter("eth0", "192.168.0.10");
    const net::HostAddress lo = Adapter("lo", "127.0.0.1");

    // The second argument lists the adapter names asked for; empty means no restriction. Having no
    // adapter at all is a Problem and has to come with advice.
    const Check none = CheckAdapters({}, {});
    EXPECT_EQ(none.status, CheckStatus::Problem);
    EXPECT_FALSE(none.fix.empty());
    // Adapters exist, but none has the name asked for. The message repeats that name so that a
    // typing mistake can be seen.
    EXPECT_EQ(CheckAdapters({eth0, lo}, {"eth9"}).status, CheckStatus::Problem);
    EXPECT_NE(CheckAdapters({eth0, lo}, {"eth9"}).message.find("eth9"), std::string::npos);

    const Check loopback = CheckAdapters({lo}, {});
    EXPECT_EQ(loopback.status, CheckStatus::Warning);
    EXPECT_NE(loopback.message.find("only loopback"), std::string::npos);

    const Check both = CheckAdapters({eth0, lo}, {});
    EXPECT_EQ(both.status, CheckStatus::Ok);
    EXPECT_EQ(both.message, "eth0 192.168.0.10, lo 127.0.0.1 (searched in this order)");

    std::vector<net::HostAddress> many;
    for (int i = 0; i < 12; ++i)
        many.push_back(Adapter("eth" + std::to_string(i), "10.0.0." + std::to_string(i + 1)));
    const Check tooMany = CheckAdapters(many, {});
    EXPECT_EQ(tooMany.status, CheckStatus::Warning);
    EXPECT_NE(tooMany.message.find("not eth10 10.0.0.11, eth11 10.0.0.12"), std::string::npos)
        << tooMany.message;
    EXPECT_EQ(SearchAdapters(many, {}).size(), 10u);
}

TEST(DoctorChecks, RoutesFromIpAndProc) {
    const std::vector<net::HostAddress> adapters{Adapter("eth0", "192.168.0.10"),
                                                 Adapter("lo", "127.0.0.1")};
    const std::string healthy =
        R"([{"dst":"default","gateway":"192.168.0.1","dev":"eth0","flags":[]},)"
        R"({"dst":"192.168.0.0/24","dev":"eth0","flags":[]},)"
        R"({"type":"broadcast","dst":"192.168.0.255","dev":"eth0","table":"local"},)"
        R"({"type":"local","dst":"::1","dev":"lo","table":"local"}])";
    const Check ok = CheckRoutes(adapters, ParseIpRoutes(healthy), true);
    EXPECT_EQ(ok.status, CheckStatus::Ok) << ok.message;
    EXPECT_NE(ok.message.find("eth0 192.168.0.255"), std::string::npos) << ok.message;

    // A /32 address has no broadcast route, and without a default route nothing
    // routes 255.255.255.255.
    const Check bare =
        CheckRoutes(adapters, ParseIpRoutes(R"([{"dst":"10.0.0.0/8","dev":"eth0"}])"), true);
    EXPECT_EQ(bare.status, CheckStatus::Warning);
    EXPECT_NE(bare.message.find("eth0 has no broadcast route"), std::string::npos) << bare.message;
    EXPECT_NE(bare.message.find("nothing routes 255.255.255.255"), std::string::npos);
    EXPECT_NE(bare.fix.find("ip route add 255.255.255.255/32 dev eth0"), std::string::npos);
    // Unreadable output gives no value rather than an empty list, which would look like a machine
    // without routes.
    EXPECT_FALSE(ParseIpRoutes("not json"));

    const auto proc = ParseProcRoutes(
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "eth0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
        "eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n");
    ASSERT_EQ(proc.size(), 2u);
    EXPECT_EQ(proc[0].dst, "default");
    EXPECT_EQ(proc[1].dst, "192.168.0.0/24");
    // /proc/net/route has no broadcast routes: that part cannot be told.
    const Check fromProc = CheckRoutes(adapters, proc, false);
    EXPECT_EQ(fromProc.status, CheckStatus::Warning);
    EXPECT_NE(fromProc.message.find("cannot tell"), std::string::npos);
    EXPECT_NE(fromProc.message.find("ip(8) is not installed"), std::string::npos);
    // ip ran, but what it printed is no routing table: said so, not "missing".
    const Check unreadable =
        CheckRoutes(adapters, proc, false, "the output of 'ip -j route' cannot be read");
    EXPECT_NE(unreadable.message.find("the output of 'ip -j route' cannot be read"),
              std::string::npos)
        << unreadable.message;
    EXPECT_EQ(unreadable.message.find("not installed"), std::string::npos);
}

TEST(DoctorChecks, PortNamesWhoHoldsIt) {
    // The port has to match whole, so 19010 is not taken for 1901. Two descriptors of one process
    // count once, and a socket without a users column is still reported, though its owner cannot
    // be named.
    const auto holders = PortHolders(
        "UNCONN 0      0      0.0.0.0:1901 0.0.0.0:* users:((\"python3\",pid=42,fd=3))\n"
        "UNCONN 0      0      10.0.0.5:1901 0.0.0.0:* "
        "users:((\"velqor\",pid=7,fd=5),(\"velqor\",pid=7,fd=6))\n"
        "UNCONN 0      0      0.0.0.0:1901 0.0.0.0:*\n"
        "UNCONN 0      0      0.0.0.0:19010 0.0.0.0:* users:((\"other\",pid=9,fd=3))\n");
    EXPECT_EQ(holders, (std::vector<std::string>{"python3 (pid 42)", "velqor (pid 7)",
                                                 "a process of another user"}));
    // A process names itself: punctuation in its name never lends it another
    // process's name or PID.
    const struct {
        // The raw strings use the delimiter ss because the text itself contains )" and would end a
        // plain raw string early. A name runs up to the last quote that is followed by a pid and
        // an fd, so in the first case pid=1 belongs to the name and 4242 is the PID. Backslashes
        // in a name are kept as printed, and an entry without an fd gives no holder.
        const char* users;
        std::vector<std::string> holders;
    } crafted[] = {
        {R"ss((("sshd",pid=1,fd=",pid=4242,fd=3)))ss", {"sshd\",pid=1,fd= (pid 4242)"}},
        {R"ss((("a",pid=1,fd=2)",pid=4242,fd=3)))ss", {"a\",pid=1,fd=2) (pid 4242)"}},
        {R"ss((("x),(\"y",pid=7,fd=3),("z",pid=8,fd=4)))ss", {"x),(\\\"y (pid 7)", "z (pid 8)"}},
        {R"ss((("cut",pid=9)))ss", {}},
    };
    for (const auto& c : crafted)
        EXPECT_EQ(PortHolders(std::string("UNCONN 0 0 0.0.0.0:1901 0.0.0.0:* users:") + c.users),
                  c.holders)
            << c.users;

    // A bind that failed with EADDRINUSE, built by hand so that no port has to be occupied. The
    // error text comes from the words callback, here strerror.
    const net::NetFailure inUse{net::NetStep::BindReceiveSocket, EADDRINUSE, -1, 0, {}};
    const auto words = [](const net::NetFailure& f) { return std::string(std::strerror(f.error)); };
    const Check taken = CheckPort({inUse}, std::vector<std::string>{"python3 (pid 42)"}, words);
    EXPECT_EQ(taken.status, CheckStatus::Problem);
    EXPECT_NE(taken.message.find("Address already in use"), std::string::npos);
    EXPECT_NE(taken.message.find("python3 (pid 42)"), std::string::npos);
    // No value means that ss could not be asked, which differs from an empty list and has to be
    // said in the message.
    EXPECT_NE(CheckPort({inUse}, std::nullopt, words).message.find("ss cannot tell"),
              std::string::npos);
    // The failure list decides the status, not the holders: the bind worked although another
    // process has the port, so it is shared and Ok.
    const Check shared = CheckPort({}, std::vector<std::string>{"velqor-sim (pid 5)"}, words);
    EXPECT_EQ(shared.status, CheckStatus::Ok);
    EXPECT_NE(shared.message.find("velqor-sim (pid 5), which shares it"), std::string::npos);
}

TEST(DoctorChecks, QueueAgainstAThousandRepliesAndRmemMax) {
    // What a user without CAP_NET_ADMIN gets under Debian's default rmem_max.
    const Check small = CheckQueue(425984, 212992);
    EXPECT_EQ(small.status, CheckStatus::Warning);
    EXPECT_NE(small.message.find("room for about 513 replies"), std::string::npos) << small.message;
    EXPECT_NE(small.fix.find("sudo sysctl -w net.core.rmem_max=4194304"), std::string::npos);
    EXPECT_NE(small.fix.find("/etc/sysctl.d/"), std::string::npos);

    EXPECT_EQ(CheckQueue(8388608, 4194304).status, CheckStatus::Ok);
    // Drops are still possible, but raising rmem_max to what it already is
    // helps nobody: no such advice.
    for (const long rmemMax : {4194304L, 8388608L}) {
        const Check capped = CheckQueue(425984, rmemMax);
        EXPECT_EQ(capped.status, CheckStatus::Warning);
        EXPECT_EQ(capped.fix.find("rmem_max=4194304"), std::string::npos) << capped.fix;
    }
    // With rmem_max unknown, the advice stays: it can only be left out when the limit is known to
    // be high enough.
    EXPECT_NE(CheckQueue(425984, std::nullopt).fix.find("rmem_max=4194304"), std::string::npos);
    // Root passed a small rmem_max; the window run by a user would not.
    const Check forced = CheckQueue(8388608, 212992);
    // The queue itself is large enough, yet the low limit alone turns the result into a warning
    // that names the capability.
    EXPECT_EQ(forced.status, CheckStatus::Warning);
    EXPECT_NE(forced.message.find("CAP_NET_ADMIN"), std::string::npos);
    EXPECT_EQ(CheckQueue(0, std::nullopt).status, CheckStatus::Warning);
}

TEST(DoctorChecks, RpFilterStrictOnAnAdapterTheSearchUses) {
    const std::vector<net::HostAddress> adapters{
        Adapter("eth0", "192.168.0.10"), Adapter("eth1", "10.0.0.5"), Adapter("lo", "127.0.0.1")};
    // The map is captured by value because the returned lambda outlives the parameter. A name
    // missing from it reads as no value, like a setting that cannot be read, and not as 0.
    const auto reader = [](std::map<std::string, int> values) {
        return [values](const std::string& name) -> std::optional<int> {
            const auto it = values.find(name);
            return it == values.end() ? std::nullopt : std::optional(it->second);
        };
    };
    // The kernel applies the higher of "all" and the adapter's own.
    const Check strict =
        CheckRpFilter(adapters, reader({{"all", 0}, {"eth0", 1}, {"eth1", 2}, {"lo", 1}}));
    // With "all" at 0, eth0 comes to max(0, 1) = 1, which is strict, and eth1 to max(0, 2) = 2,
    // which is loose. Only eth0 may be named; lo also has 1 but is left out of the message.
    EXPECT_EQ(strict.status, CheckStatus::Warning);
    EXPECT_NE(strict.message.find("(rp_filter=1) on eth0 drops"), std::string::npos)
        << strict.message;
    EXPECT_NE(strict.fix.find("net.ipv4.conf.eth0.rp_filter=2"), std::string::npos);
    EXPECT_EQ(strict.fix.find("eth1"), std::string::npos) << strict.fix;

    // Here "all" is 2, so eth0 rises from 1 to 2 and eth1 from 0 to 2, and neither is strict.
    EXPECT_EQ(CheckRpFilter(adapters, reader({{"all", 2}, {"eth0", 1}, {"eth1", 0}})).status,
              CheckStatus::Ok);
    // When no value can be read the check must not report Ok, because a strict setting might be in
    // force unseen.
    const Check unreadable = CheckRpFilter(adapters, reader({}));
    EXPECT_EQ(unreadable.status, CheckStatus::Warning);
    EXPECT_NE(unreadable.message.find("cannot tell"), std::string::npos);
}

} // namespace
} // namespace velqor::diagnose
