// Sockets that cannot do their part: a port another program holds, a frame
// that cannot leave. The command fails at once with the step and the system's
// reason, never as "no reply" or "0 modules found".

#include "CliRun.h"

#include "UdpSocket.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace velqor::cli {
namespace {

class CliSocketTest : public CliTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(InPrivateNetworkNamespace()) << "refusing to change this network namespace";
    }

    // Every command that listens, each failing the same way.
    void expectEachFails(const std::string& said) {
        const std::vector<std::vector<std::string>> commands = {
            {"search"},
            {"net", "get", kFirstText},
            {"device", "set", kFirstText, "--modbus-address", "9"},
            {"monitor", "--duration", "1"},
        };
        for (const auto& args : commands) {
            const ToolRun r = run(args);
            EXPECT_EQ(r.exitCode, 1) << args[0] << ": " << r.err;
            EXPECT_NE(r.err.find(said), std::string::npos) << args[0] << ": " << r.err;
            EXPECT_EQ(r.err.find("no reply"), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("found"), std::string::npos) << r.err;
            EXPECT_TRUE(r.out.empty()) << r.out;
        }
    }
};

TEST_F(CliSocketTest, APortHeldWithoutSharingNamesTheBindAndItsReason) {
    // As another program might: 0.0.0.0:1901 without SO_REUSEADDR.
    net::UdpSocket holder;
    ASSERT_TRUE(holder.open());
    ASSERT_TRUE(holder.bind(net::Endpoint{net::ANY_ADDRESS, 1901}));
    expectEachFails("velqorctl: error: nothing can be received: cannot bind UDP port 1901 to "
                    "receive (0.0.0.0:1901): Address already in use (another program holds UDP "
                    "port 1901 without sharing it; velqorctl doctor names it)\n");
}

TEST_F(CliSocketTest, AFrameThatCannotLeaveNamesTheSendAndItsReason) {
    // A firewall that refuses what leaves for the port: every send fails.
    ASSERT_EQ(std::system("nft add table inet t && nft add chain inet t out '{ type filter hook "
                          "output priority 0; policy accept; }' && nft add rule inet t out udp "
                          "dport 1901 drop"),
              0);
    const std::string said = "velqorctl: error: nothing was sent: cannot send through lo "
                             "(127.0.0.1): Operation not permitted\n";
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"search"}, {"net", "get", kFirstText}, {"reset", kFirstText}}) {
        const ToolRun r = run(args);
        EXPECT_EQ(r.exitCode, 1) << args[0] << ": " << r.err;
        EXPECT_NE(r.err.find(said), std::string::npos) << args[0] << ": " << r.err;
        EXPECT_EQ(r.err.find("no reply"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err; // said once, as the error
    }
}

} // namespace
} // namespace velqor::cli
