// velqorctl doctor in namespaces built to fail one check each. Every case runs
// in a network namespace of its own (ctest does that), which the case then
// changes: an adapter, a route, a held port, an nftables rule, rp_filter.

#include "CliRun.h"
#include "JsonFile.h"
#include "SimServer.h"

#include "UdpSocket.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace velqor::cli {
namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Shell(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// An adapter besides loopback: one end of a veth pair, the other end unaddressed.
const char* kAdapter = "ip link add vqd0 type veth peer name vqd1 && "
                       "ip addr add 10.201.9.1/24 dev vqd0 && ip link set vqd1 up && "
                       "ip link set vqd0 up";

struct DoctorCase {
    const char* name;
    std::string setup; // shell commands run in the case's namespace first
    bool sim;          // three simulated modules answer on loopback
    bool holdPort;     // 0.0.0.0:1901 bound without SO_REUSEADDR, as another program might
    std::vector<std::string> args;
    std::string check; // the check this case is built to fail
    std::string status;
    std::string part; // in that check's message
    int exitCode;
};

// Cases are named by their name alone in test names and failures.
void PrintTo(const DoctorCase& c, std::ostream* os) {
    *os << c.name;
}

struct DoctorRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

DoctorRun RunDoctor(const std::vector<std::string>& args) {
    char pattern[] = "/tmp/velqorctl-doctor-XXXXXX";
    const std::string dir = ::mkdtemp(pattern);
    std::string command = std::string(VELQORCTL) + " --reply-timeout 0.5 doctor";
    for (const auto& a : args)
        command += " '" + a + "'";
    const int status = std::system((command + " >" + dir + "/out 2>" + dir + "/err").c_str());
    DoctorRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(dir + "/out"),
                  ReadText(dir + "/err")};
    std::system(("rm -rf '" + dir + "'").c_str());
    return run;
}

class DoctorTest : public ::testing::TestWithParam<DoctorCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(InPrivateNetworkNamespace()) << "refusing to change this network namespace";
        const DoctorCase& c = GetParam();
        if (!c.setup.empty()) {
            ASSERT_TRUE(Shell(c.setup)) << c.setup;
        }
        if (c.holdPort) {
            ASSERT_TRUE(m_holder.open());
            ASSERT_TRUE(m_holder.bind(net::Endpoint{net::ANY_ADDRESS, 1901}));
        }
        if (c.sim) {
            sim::SimOptions options;
            options.quiet = true;
            m_sim = std::make_unique<sim::SimServer>(options);
            std::string error;
            ASSERT_TRUE(m_sim->start(&error)) << error;
        }
    }

    net::UdpSocket m_holder;
    std::unique_ptr<sim::SimServer> m_sim;
};

TEST_P(DoctorTest, ReportsTheFaultOnItsLineWithItsExitCode) {
    const DoctorCase& c = GetParam();
    std::vector<std::string> args = c.args;
    args.push_back("--json");
    const DoctorRun r = RunDoctor(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    const Json document = Json::parse(r.out);
    EXPECT_EQ(document["format"], 1);
    const Json& checks = document["checks"];
    ASSERT_EQ(checks.size(), 7u) << r.out;
    // The order a reply travels, the live search last.
    const std::vector<std::string> order{"adapters", "routes",    "port",  "queue",
                                         "firewall", "rp_filter", "search"};
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(checks[i]["name"], order[i]);
    for (const Json& check : checks) {
        if (check["name"] == c.check) {
            EXPECT_EQ(check["status"], c.status) << check;
            EXPECT_NE(check["message"].get<std::string>().find(c.part), std::string::npos) << check;
            // Whatever is not ok says what to do.
            EXPECT_EQ(check["fix"].get<std::string>().empty(), c.status == "ok") << check;
        }
    }
    size_t problems = 0;
    for (const Json& check : checks)
        problems += check["status"] == "problem";
    if (std::string(c.name) == "Healthy") {
        // The queue depends on net.core.rmem_max, which no namespace has its own of.
        const long rmemMax = std::stol(ReadText("/proc/sys/net/core/rmem_max"));
        for (const Json& check : checks)
            EXPECT_EQ(check["status"],
                      check["name"] == "queue" && 2 * rmemMax < 830000 ? "warning" : "ok")
                << check;
    }
    EXPECT_EQ(document["problems"], problems);
    EXPECT_EQ(problems > 0 ? 1 : 0, c.exitCode);
}

INSTANTIATE_TEST_SUITE_P(
    Namespaces, DoctorTest,
    ::testing::Values(
        DoctorCase{"Healthy",
                   kAdapter,
                   true,
                   false,
                   {},
                   "search",
                   "ok",
                   "3 modules answered one search through vqd0, lo",
                   0},
        // Not even loopback has an address: nothing to send a search through.
        DoctorCase{"NoAdapter",
                   "ip addr flush dev lo",
                   false,
                   false,
                   {},
                   "adapters",
                   "problem",
                   "no adapter with an IPv4 address is up",
                   1},
        // Loopback alone reaches a simulator on this machine and nothing else.
        DoctorCase{"OnlyLoopback",
                   "",
                   true,
                   false,
                   {},
                   "adapters",
                   "warning",
                   "only loopback is up (lo 127.0.0.1)",
                   0},
        DoctorCase{"NoBroadcastRoute",
                   std::string(kAdapter) + " && ip route del 255.255.255.255/32 dev lo",
                   true,
                   false,
                   {},
                   "routes",
                   "warning",
                   "nothing routes 255.255.255.255",
                   0},
        DoctorCase{"PortTaken",
                   kAdapter,
                   false,
                   true,
                   {},
                   "port",
                   "problem",
                   "cannot bind UDP port 1901 to receive (0.0.0.0:1901): Address already in use",
                   1},
        DoctorCase{"NftablesDropsThePort",
                   std::string(kAdapter) +
                       " && nft add table inet t && nft add chain inet t in "
                       "'{ type filter hook input priority 0; policy accept; }' && "
                       "nft add rule inet t in udp dport 1901 drop",
                   true,
                   false,
                   {},
                   "firewall",
                   "problem",
                   "nftables drops UDP 1901 arriving on vqd0: rule handle 2 in the nftables "
                   "chain 'inet t in'",
                   1},
        // What a user without CAP_NET_ADMIN gets under Debian's default rmem_max.
        DoctorCase{"SmallReceiveQueue",
                   kAdapter,
                   true,
                   false,
                   {"--test-queue", "212992"},
                   "queue",
                   "warning",
                   "the receive queue holds 425984 bytes: room for about 513 replies",
                   0},
        DoctorCase{"StrictReversePathFilter",
                   std::string(kAdapter) + " && echo 1 > /proc/sys/net/ipv4/conf/all/rp_filter",
                   true,
                   false,
                   {},
                   "rp_filter",
                   "warning",
                   "(rp_filter=1) on vqd0 drops",
                   0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DoctorText, OneLinePerCheckWithItsFix) {
    ASSERT_TRUE(InPrivateNetworkNamespace());
    // Loopback only and no simulator: the adapters and the search warn.
    const DoctorRun r = RunDoctor({});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::istringstream lines(r.out);
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);)
        got.push_back(line);
    ASSERT_EQ(got.size(), 7u) << r.out;
    EXPECT_TRUE(got[0].starts_with("warning  adapters   only loopback is up")) << got[0];
    EXPECT_NE(got[0].find(" -- fix: connect and bring up"), std::string::npos) << got[0];
    EXPECT_TRUE(got[2].starts_with("ok       port       ")) << got[2];
    EXPECT_EQ(got[2].find("fix:"), std::string::npos) << got[2];
    EXPECT_TRUE(got[6].starts_with("warning  search     no module answered")) << got[6];
    EXPECT_NE(r.err.find("0 problems, "), std::string::npos) << r.err;
}

} // namespace
} // namespace velqor::cli
