/*
 * Tests SimServer over real UDP sockets: a SimTestClient sends datagrams, the server answers from
 * its own thread, and the tests compare what arrives with the server's snapshot, counters, JSON
 * state and log lines. A client built without arguments listens where broadcast replies arrive; a
 * second one on another port tells unicast from broadcast. As answers come asynchronously, a test
 * waits up to WAIT for what must arrive and listens for QUIET where nothing may. Changed state is
 * checked only after a reply or a request count shows that the request was processed.
 */
#include "SimServer.h"
#include "SimTestClient.h"

#include "FrameChecks.h"
#include "Wait.h"

#include "ConfigFrame.h"
#include "DeviceParams.h"
#include "Discovery.h"
#include "ModuleCommands.h"
#include "NetParamRecord.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>

namespace velqor::sim {
namespace {

using namespace std::chrono_literals;
using test::SimTestClient;
using velqor::test::QUIET;
using velqor::test::ReplyFrame;
using velqor::test::WAIT;

const Mac kFirst{0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
const Mac kForeign{0x02, 0x00, 0x00, 0x00, 0x00, 0x63};

class SimServerTest : public ::testing::Test {
protected:
    void startWith(SimOptions options) {
        // The server calls this from its own thread while the test reads the lines from another,
        // so both sides take logMutex. log() returns a copy for the same reason: the vector may
        // grow as soon as the lock is released.
        server = std::make_unique<SimServer>(options, [this](const std::string& line) {
            std::lock_guard lock(logMutex);
            logLines.push_back(line);
        });
        std::string error;
        ASSERT_TRUE(server->start(&error)) << error;
    }
    std::vector<std::string> log() {
        std::lock_guard lock(logMutex);
        return logLines;
    }

    // Declared before the server, so they outlive its thread.
    std::mutex logMutex;
    std::vector<std::string> logLines;
    std::unique_ptr<SimServer> server;
};

TEST_F(SimServerTest, searchIsAnsweredByBroadcastAndOwnRepliesAreIgnored) {
    startWith(SimOptions{});
    SimTestClient tool;
    ASSERT_TRUE(tool.ok());
    ASSERT_TRUE(tool.send(EncodeSearchRequest()));
    const auto replies = tool.replies(3, WAIT);
    ASSERT_EQ(replies.size(), 3u);
    const auto modules = server->snapshot();
    for (size_t i = 0; i < 3; ++i) {
        const auto frame = ParseFrame(replies[i], LEAD_REPLY);
        ASSERT_TRUE(frame);
        const auto entry = DecodeSearchReply(*frame);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->mac, modules[i].mac);
        EXPECT_EQ(entry->address, modules[i].address);
        EXPECT_EQ(entry->name, modules[i].name);
    }
    EXPECT_TRUE(tool.replies(1, QUIET).empty());
    // The three replies came back to the simulator's own socket and were not requests.
    EXPECT_EQ(server->stats().requests, 1u);
    const auto lines = log();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], ::testing::HasSubstr("search: 3 modules answered; 3 replies sent to "
                                               "255.255.255.255:1901"));
}

TEST_F(SimServerTest, writeThenReadBackOverTheNetwork) {
    startWith(SimOptions{});
    SimTestClient tool;
    ASSERT_TRUE(tool.ok());
    NetParamRecord record = server->snapshot()[0].record;
    record.setStaticIp(0xC0A80132); // 192.168.1.50
    record.setMaxConnections(8);
    ASSERT_TRUE(tool.send(EncodeWriteNetRequest(record, kFirst)));
    auto replies = tool.replies(1, WAIT);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(DecodeWriteNetResult(ReplyFrame(replies[0])), (WriteNetResult{kFirst, 1}));
    EXPECT_EQ(server->snapshot()[0].record, record);

    ASSERT_TRUE(tool.send(EncodeReadNetRequest(kFirst)));
    replies = tool.replies(1, WAIT);
    ASSERT_EQ(replies.size(), 1u);
    const auto readBack = DecodeReadNetReply(ReplyFrame(replies[0]));
    ASSERT_TRUE(readBack);
    ASSERT_EQ(readBack->mac, kFirst);
    EXPECT_EQ(readBack->record, record);

    const auto state = server->stateJson();
    EXPECT_EQ(state["modules"][0]["address"], "192.168.1.50");
    EXPECT_EQ(state["modules"][0]["netRecord"]["maxConnections"], 8);
    EXPECT_EQ(state["modules"][0]["netRecord"]["carriedA"], "A1A2A3A4A501");
    // The write and the read are the two requests. Taking a snapshot or the JSON state does not
    // count, as both ask the server object directly.
    EXPECT_EQ(state["stats"]["requests"], 2);
}

TEST_F(SimServerTest, foreignMacIsLoggedButNotAnswered) {
    startWith(SimOptions{});
    SimTestClient tool;
    ASSERT_TRUE(tool.ok());
    ASSERT_TRUE(tool.send(EncodeFactoryResetRequest(kForeign)));
    // Without this wait, silence could simply mean that the datagram had not been taken yet. Once
    // the request is counted, an empty result means it was left unanswered.
    ASSERT_TRUE(server->waitForRequests(1, WAIT));
    EXPECT_TRUE(tool.replies(1, QUIET).empty());
    ASSERT_EQ(log().size(), 1u);
    EXPECT_THAT(log()[0], ::testing::HasSubstr("factory-reset 02-00-00-00-00-63: no such module"));
}

TEST_F(SimServerTest, unicastRepliesGoToTheRequesterOnly) {
    SimOptions options;
    options.unicast = true;
    startWith(options);
    SimTestClient listener; // where broadcast replies would land
    // Port 0 lets the system pick a free port, so the requester does not share the one on which
    // the listener receives broadcast replies.
    SimTestClient requester({net::LOOPBACK_ADDRESS, 0});
    ASSERT_TRUE(listener.ok());
    ASSERT_TRUE(requester.ok());
    ASSERT_TRUE(requester.send(EncodeSearchRequest()));
    const auto replies = requester.replies(3, WAIT);
    ASSERT_EQ(replies.size(), 3u);
    const auto entry = DecodeSearchReply(ReplyFrame(replies[2]));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->mac, server->snapshot()[2].mac);
    EXPECT_TRUE(listener.replies(1, QUIET).empty());
}

TEST_F(SimServerTest, broadcastRepliesDoNotGoToTheRequestersPort) {
    startWith(SimOptions{});
    SimTestClient listener;
    SimTestClient requester({net::LOOPBACK_ADDRESS, 0});
    ASSERT_TRUE(listener.ok());
    ASSERT_TRUE(requester.ok());
    ASSERT_TRUE(requester.send(EncodeSearchRequest()));
    EXPECT_EQ(listener.replies(3, WAIT).size(), 3u);
    EXPECT_TRUE(requester.replies(1, QUIET).empty());
}

TEST_F(SimServerTest, delayHoldsEachReplyBack) {
    SimOptions options;
    options.modules = 2;
    options.delayMs = 150;
    startWith(options);
    SimTestClient tool;
    ASSERT_TRUE(tool.ok());
    // The clock starts before the send, so the measured time cannot come out too short. The delay
    // applies to each reply in turn: 2 modules at 150 ms need at least 300 ms.
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(tool.send(EncodeSearchRequest()));
    EXPECT_EQ(tool.replies(2, WAIT).size(), 2u);
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 300ms);
}

TEST_F(SimServerTest, stopDoesNotWaitForDelayedReplies) {
    SimOptions options;
    // A minute per reply: a stop() that waited for the pending ones would hold up the test for at
    // least that long. The closing QUIET check shows that they are not sent out at once instead.
    options.delayMs = 60000;
    startWith(options);
    SimTestClient tool;
    ASSERT_TRUE(tool.ok());
    ASSERT_TRUE(tool.send(EncodeSearchRequest()));
    // Taken, and its first reply held back.
    ASSERT_TRUE(velqor::test::WaitFor([&] { return server->stats().requests == 1; }));
    server->stop();
    EXPECT_FALSE(server->running());
    EXPECT_TRUE(tool.replies(1, QUIET).empty());
}

TEST_F(SimServerTest, oversizeRepliesTravelWhole) {
    SimOptions options;
    options.oversize = true;
    options.modules = 1;
    startWith(options);
    SimTestClient tool;
    ASSERT_TRUE(tool.ok());
    ASSERT_TRUE(tool.send(EncodeSearchRequest()));
    const auto replies = tool.replies(1, WAIT);
    ASSERT_EQ(replies.size(), 1u);
    // A buffer smaller than the datagram would cut it, so the exact size shows that neither the
    // sending nor the receiving side did.
    EXPECT_EQ(replies[0].size(), OVERSIZE_REPLY_SIZE);
}

TEST_F(SimServerTest, startFailsCleanlyAndTheServerCanRestart) {
    SimOptions options;
    options.bindAddress = 0x0A090909; // not an address of this namespace
    SimServer misplaced(options, [](const std::string&) {});
    std::string error;
    EXPECT_FALSE(misplaced.start(&error));
    EXPECT_THAT(error, ::testing::HasSubstr("cannot bind 10.9.9.9:1901"));

    startWith(SimOptions{});
    EXPECT_FALSE(server->start(&error));
    EXPECT_THAT(error, ::testing::HasSubstr("already running"));
    SimTestClient tool;
    ASSERT_TRUE(tool.ok());
    // The refused second start left the running server answering.
    ASSERT_TRUE(tool.send(EncodeSearchRequest()));
    EXPECT_EQ(tool.replies(3, WAIT).size(), 3u);

    // The same object starts again after stop(). The tool keeps its socket through the restart, so
    // replies from the second run must arrive there like those from the first.
    server->stop();
    ASSERT_TRUE(server->start(&error)) << error;
    ASSERT_TRUE(tool.send(EncodeSearchRequest()));
    EXPECT_EQ(tool.replies(3, WAIT).size(), 3u);
}

TEST_F(SimServerTest, snapshotIsSafeWhileRequestsArrive) {
    startWith(SimOptions{});
    SimTestClient tool;
    ASSERT_TRUE(tool.ok());
    DeviceParamStore params;
    for (int i = 0; i < 50; ++i) {
        params.modbusAddress = static_cast<uint8_t>(i);
        ASSERT_TRUE(tool.send(
            EncodeDeviceParamRequest(kFirst, PARAM_OP_WRITE, StandardDeviceParamList(), params)));
        const auto modules = server->snapshot();
        EXPECT_EQ(modules.size(), 3u);
    }
    // The sends do not wait for an answer, so the server may lag behind the loop. Only after 50
    // counted requests can the last write, with address 49, be expected in the snapshot.
    ASSERT_TRUE(server->waitForRequests(50, WAIT));
    EXPECT_EQ(server->snapshot()[0].params.modbusAddress, 49);
}

} // namespace
} // namespace velqor::sim
