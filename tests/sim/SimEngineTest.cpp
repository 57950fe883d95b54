#include "SimEngine.h"

#include "FrameChecks.h"
#include "Samples.h"
#include "TestBytes.h"

#include "ConfigFrame.h"
#include "DeviceParams.h"
#include "Discovery.h"
#include "ModuleCommands.h"
#include "NetParamRecord.h"
#include "ParamBlock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

namespace velqor::sim {
namespace {

using velqor::test::Bytes;
using velqor::test::Hex;
using velqor::test::ReplyFrame;

const Mac kFirst{0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
const Mac kSecond{0x02, 0x00, 0x00, 0x00, 0x00, 0x02};
const Mac kForeign{0x02, 0x00, 0x00, 0x00, 0x00, 0x63};

class SimEngineTest : public ::testing::Test {
protected:
    SimEngine engine{SimOptions{}};

    // Sends one datagram and hands back its replies. Handled means the engine recognised a
    // request, not that a module answered, so an empty vector is a legitimate result, for instance
    // for a MAC that no module has.
    std::vector<Bytes> ask(const Bytes& request) {
        const SimResponse response = engine.handle(request);
        EXPECT_TRUE(response.handled) << response.description;
        return response.replies;
    }
    const SimModule& module(size_t i) const { return engine.modules().at(i); }
};

TEST_F(SimEngineTest, searchIsAnsweredByEveryModuleWithItsDefaults) {
    const auto replies = ask(EncodeSearchRequest());
    ASSERT_EQ(replies.size(), 3u);
    for (size_t i = 0; i < replies.size(); ++i) {
        SCOPED_TRACE(i);
        const auto frame = ParseFrame(replies[i], LEAD_REPLY);
        ASSERT_TRUE(frame);
        const auto entry = DecodeSearchReply(*frame);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->mac, DefaultMac(i));
        EXPECT_EQ(entry->addressText, "192.168.0." + std::to_string(101 + i));
        EXPECT_EQ(entry->name, "温湿度模块-" + std::to_string(i + 1));
        EXPECT_EQ(entry->firmwareVersion, module(i).firmwareVersion);
    }
    EXPECT_EQ(DefaultMac(0), kFirst);
}

TEST_F(SimEngineTest, readNetSendsTheAddressedModulesRecord) {
    const auto replies = ask(EncodeReadNetRequest(kSecond));
    ASSERT_EQ(replies.size(), 1u);
    const auto frame = ParseFrame(replies[0], LEAD_REPLY);
    ASSERT_TRUE(frame);
    const auto reply = DecodeReadNetReply(*frame);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->mac, kSecond);
    const NetParamRecord& record = reply->record;
    EXPECT_EQ(record, module(1).record);
    EXPECT_EQ(record.staticIp(), module(1).address);
    // Zeros here would look the same as bytes that were never carried over, so the simulated
    // record has to fill both areas with other values.
    EXPECT_THAT(record.carriedA(), ::testing::Each(::testing::Ne(0)));
    EXPECT_THAT(record.carriedB(), ::testing::Each(::testing::Ne(0)));
    EXPECT_EQ(record.connection(0).localPort, 502);
}

TEST_F(SimEngineTest, requestsForAMacNoModuleHasAreIgnored) {
    const auto before = engine.modules();
    DeviceParamStore params;
    params.tempUpper = 77.0f;
    // The MAC write names kForeign as its target and kFirst, which module 0 holds, as the new MAC.
    // The lookup must therefore go by the addressed MAC and not by the new one.
    const std::vector<Bytes> requests = {
        EncodeReadNetRequest(kForeign),
        EncodeWriteNetRequest(NetParamRecord{}, kForeign),
        EncodeFactoryResetRequest(kForeign),
        EncodeWriteMacRequest(kForeign, kFirst),
        EncodeDeviceParamRequest(kForeign, PARAM_OP_READ, StandardDeviceParamList(), {}),
        EncodeDeviceParamRequest(kForeign, PARAM_OP_WRITE, StandardDeviceParamList(), params),
    };
    for (const Bytes& request : requests) {
        const SimResponse response = engine.handle(request);
        EXPECT_TRUE(response.handled);
        EXPECT_TRUE(response.replies.empty()) << response.description;
        EXPECT_THAT(response.description, ::testing::HasSubstr("no such module"));
    }
    EXPECT_EQ(engine.modules(), before);
    EXPECT_EQ(engine.stats().requests, requests.size());
}

TEST_F(SimEngineTest, onlyValidRequestsAreHandled) {
    Bytes badChecksum = EncodeReadNetRequest(kFirst);
    // Flipping one bit of the last byte, the checksum, leaves the rest of the frame intact, so the
    // checksum alone must get it rejected.
    badChecksum.back() ^= 0x40;
    const std::vector<Bytes> noise = {
        {},
        Hex("AA 00 01 02"),
        badChecksum,
        velqor::test::Frame(LEAD_REPLY, CMD_SEARCH, {}), // the tool never sends 0x55
        ask(EncodeSearchRequest()).front(),              // a module's own reply coming back
    };
    // Taken after the list is built, because the search inside it is a real request and moves the
    // counters. From here on the noise must leave them untouched.
    const SimStats stats = engine.stats();
    for (const Bytes& datagram : noise) {
        const SimResponse response = engine.handle(datagram);
        EXPECT_FALSE(response.handled);
        EXPECT_TRUE(response.replies.empty());
    }
    EXPECT_EQ(engine.stats(), stats);

    // A well-formed frame with an unknown command is not noise: it is reported as handled and
    // simply gets no answer.
    const SimResponse unknown =
        engine.handle(velqor::test::Frame(LEAD_REQUEST, 0x07, Hex("01 02 03")));
    EXPECT_TRUE(unknown.handled);
    EXPECT_TRUE(unknown.replies.empty());
}

TEST_F(SimEngineTest, writtenRecordIsReadBackAndReportedBySearch) {
    NetParamRecord record = module(0).record;
    record.setStaticIp(0x0A000005); // 10.0.0.5
    record.setWorkMode(WORK_MODE_CLIENT);
    ConnectionEntry entry = record.connection(3);
    entry.targetPort = 4321;
    record.setConnection(3, entry);

    const auto result = ask(EncodeWriteNetRequest(record, kFirst));
    ASSERT_EQ(result.size(), 1u);
    const auto frame = ParseFrame(result[0], LEAD_REPLY);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->command, CMD_WRITE_NET);
    EXPECT_EQ(DecodeWriteNetResult(*frame), (WriteNetResult{kFirst, 1}));
    EXPECT_EQ(module(0).record, record);
    EXPECT_NE(module(1).record, record);

    const Bytes readReply = ask(EncodeReadNetRequest(kFirst)).at(0);
    EXPECT_EQ(DecodeReadNetReply(ReplyFrame(readReply)), (ReadNetReply{kFirst, record}));
    const Bytes searchReply = ask(EncodeSearchRequest()).at(0);
    const auto listed = DecodeSearchReply(ReplyFrame(searchReply));
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->addressText, "10.0.0.5");
}

TEST_F(SimEngineTest, writeNetWithoutACompleteRecordIsRefused) {
    const SimModule before = module(0);
    Bytes payload = velqor::test::MacBytes(kFirst);
    // Six MAC bytes plus a record that is one byte short. The MAC can still be read, so the
    // refusal can name its module: status 0 from kFirst, and nothing of the partial record is
    // stored.
    payload.resize(6 + NET_RECORD_SIZE - 1, 0x33);
    const auto result = ask(velqor::test::Frame(LEAD_REQUEST, CMD_WRITE_NET, payload));
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(DecodeWriteNetResult(ReplyFrame(result[0])), (WriteNetResult{kFirst, 0}));
    EXPECT_EQ(module(0), before);
}

TEST_F(SimEngineTest, factoryResetRestoresDefaultsButKeepsTheMac) {
    const Mac renamed{0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
    NetParamRecord record = module(0).record;
    record.setStaticIp(0x0A000005);
    DeviceParamStore params = module(0).params;
    params.humUpper = 55.0f;
    // The MAC write comes last because the two writes before it are addressed to kFirst, and the
    // module answers only to the new MAC afterwards.
    ask(EncodeWriteNetRequest(record, kFirst));
    ask(EncodeDeviceParamRequest(kFirst, PARAM_OP_WRITE, StandardDeviceParamList(), params));
    ask(EncodeWriteMacRequest(kFirst, renamed));
    // Guards against an empty test: had the network write not landed, the record would already be
    // at its default and the final comparison would say nothing about resetting it.
    ASSERT_NE(module(0).record, DefaultModule(0).record);

    const auto ack = ask(EncodeFactoryResetRequest(renamed));
    ASSERT_EQ(ack.size(), 1u);
    EXPECT_EQ(ack[0],
              velqor::test::Frame(LEAD_REPLY, CMD_FACTORY_RESET, velqor::test::MacBytes(renamed)));
    SimModule expected = DefaultModule(0);
    expected.mac = renamed;
    EXPECT_EQ(module(0), expected);
}

// Out of their boxes, modules all have one address; a reset brings it back.
TEST(SimEngineFactory, modulesCanShareOneFactoryAddressAndCountTheirMacsFromAGivenOne) {
    SimOptions options;
    options.modules = 3;
    // Starting at a last byte of FF forces a carry: module 1 ends in 01 00 and module 2 in 01 01.
    options.firstMac = Mac{0x02, 0x00, 0x00, 0x00, 0x00, 0xFF};
    options.factoryAddress = 0xC0A80164; // 192.168.1.100
    SimEngine engine(options);
    const Mac expected[] = {{0x02, 0x00, 0x00, 0x00, 0x00, 0xFF},
                            {0x02, 0x00, 0x00, 0x00, 0x01, 0x00},
                            {0x02, 0x00, 0x00, 0x00, 0x01, 0x01}};
    const auto replies = engine.handle(EncodeSearchRequest()).replies;
    ASSERT_EQ(replies.size(), 3u);
    for (size_t i = 0; i < replies.size(); ++i) {
        SCOPED_TRACE(i);
        const auto entry = DecodeSearchReply(ReplyFrame(replies[i]));
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->mac, expected[i]);
        EXPECT_EQ(entry->addressText, "192.168.1.100");
        EXPECT_EQ(engine.modules()[i].record.staticIp(), 0xC0A80164u);
        EXPECT_EQ(engine.modules()[i].record.gateway(), 0xC0A80101u);
    }

    NetParamRecord moved = engine.modules()[1].record;
    moved.setStaticIp(0xC0A80105);
    engine.handle(EncodeWriteNetRequest(moved, expected[1]));
    ASSERT_EQ(engine.modules()[1].address, 0xC0A80105u);
    engine.handle(EncodeFactoryResetRequest(expected[1]));
    EXPECT_EQ(engine.modules()[1], FactoryModule(1, options));
    EXPECT_EQ(engine.modules()[1].address, 0xC0A80164u);
}

TEST_F(SimEngineTest, macWriteMovesTheModuleToItsNewMac) {
    const Mac renamed{0x02, 0x00, 0x00, 0x12, 0x34, 0x57};
    const auto ack = ask(EncodeWriteMacRequest(kSecond, renamed));
    ASSERT_EQ(ack.size(), 1u);
    const auto frame = ParseFrame(ack[0], LEAD_REPLY);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->command, CMD_WRITE_MAC);
    EXPECT_EQ(frame->mac(), renamed);

    // The old MAC must go silent, otherwise one module would answer under two. The module keeps
    // its place in the list, which is why its search reply is looked up at index 1.
    EXPECT_TRUE(ask(EncodeReadNetRequest(kSecond)).empty());
    const Bytes readReply = ask(EncodeReadNetRequest(renamed)).at(0);
    const auto read = DecodeReadNetReply(ReplyFrame(readReply));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->mac, renamed);
    const Bytes searchReply = ask(EncodeSearchRequest()).at(1);
    const auto entry = DecodeSearchReply(ReplyFrame(searchReply));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->mac, renamed);
}

TEST_F(SimEngineTest, deviceParamReadAnswersTheRequestedKnownIdentifiers) {
    auto replies =
        ask(EncodeDeviceParamRequest(kSecond, PARAM_OP_READ, StandardDeviceParamList(), {}));
    ASSERT_EQ(replies.size(), 1u);
    const auto read = DecodeDeviceParamReply(ReplyFrame(replies[0]));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->mac, kSecond);
    EXPECT_EQ(read->kind, DeviceParamReplyKind::ReadCompleted);
    // This store starts with its own defaults and is filled only from the reply, so equality with
    // module 1 needs the reply to carry every value in which the two differ.
    DeviceParamStore store;
    ApplyParamElements(read->elements, store);
    EXPECT_EQ(store, module(1).params);
    EXPECT_EQ(store.modbusAddress, 2);

    // An identifier the module does not have is left out of the reply instead of failing the whole
    // read, so only the humidity limit comes back.
    DeviceParamList list;
    ASSERT_TRUE(list.append(251)); // no module has it
    ASSERT_TRUE(list.append(PARAM_HUM_LOWER));
    replies = ask(EncodeDeviceParamRequest(kSecond, PARAM_OP_READ, list, {}));
    ASSERT_EQ(replies.size(), 1u);
    // Cuts the parameter block out of the frame: 4 header bytes and 6 MAC bytes in front, 1
    // checksum byte behind. The value is a little-endian float, so 20.0, which is 0x41A00000,
    // appears as 00 00 A0 41.
    const Bytes block(replies[0].begin() + 10, replies[0].end() - 1);
    EXPECT_EQ(block, Hex("01 80 01 04 01 04 00 00 A0 41")); // humidity lower limit 20.0
}

TEST_F(SimEngineTest, deviceParamWriteIsAppliedAndAcknowledged) {
    DeviceParamStore params;
    params.tempUpper = 31.5f;
    params.humCalib = -1.25f;
    params.tempLowerRelay = 2;
    params.modbusAddress = 9;
    const auto ack =
        ask(EncodeDeviceParamRequest(kFirst, PARAM_OP_WRITE, StandardDeviceParamList(), params));
    ASSERT_EQ(ack.size(), 1u);
    const auto acknowledged = DecodeDeviceParamReply(ReplyFrame(ack[0]));
    ASSERT_TRUE(acknowledged);
    EXPECT_EQ(acknowledged->kind, DeviceParamReplyKind::WriteAcknowledged);
    EXPECT_TRUE(acknowledged->elements.empty()); // an acknowledgement carries no values
    EXPECT_EQ(module(0).params, params);
    EXPECT_EQ(module(1).params, DefaultModule(1).params);
}

TEST_F(SimEngineTest, malformedParamBlocksGetNoReply) {
    const auto before = engine.modules();
    // A valid request to cut from. The slice below skips the 4 header bytes and drops the checksum
    // plus two value bytes. Frame then wraps it again, so the frame is recognised and only the
    // block inside is broken.
    const Bytes full =
        EncodeDeviceParamRequest(kFirst, PARAM_OP_WRITE, StandardDeviceParamList(), {});
    // The last two value bytes gone: the last value runs past the block.
    const Bytes cut(full.begin() + 4, full.end() - 3);
    const std::vector<Bytes> requests = {
        velqor::test::Frame(LEAD_REQUEST, CMD_DEVICE_PARAMS, cut),
        velqor::test::Frame(LEAD_REQUEST, CMD_DEVICE_PARAMS, velqor::test::MacBytes(kFirst)),
        velqor::test::Frame(LEAD_REQUEST, CMD_DEVICE_PARAMS, Hex("02 00 00 00 00 01 03 80 00")),
    };
    for (const Bytes& request : requests)
        EXPECT_TRUE(ask(request).empty());
    EXPECT_EQ(engine.modules(), before);
}

TEST(SimEngineChanges, aRequestNamesTheModulesWhoseRecordOrParametersItChanged) {
    SimOptions options;
    options.refuseWritesFrom = {kSecond};
    SimEngine engine(options);
    // Module 0's own values are sent, so the network write stores what is already there. It is
    // still reported: changed lists the modules that were written to, even if their contents come
    // out the same.
    const NetParamRecord record = engine.modules()[0].record;
    const DeviceParamStore params = engine.modules()[0].params;
    struct Case {
        const char* what;
        Bytes request;
        std::vector<size_t> changed;
    };
    // The cases share one engine and run in this order. The MAC write gives module 0 the MAC
    // kForeign, so the last case needs another unused one, DefaultMac(7), and a request to kFirst
    // placed after it would reach no module. The MAC write itself reports nothing, since changed
    // covers records and parameters only.
    const Case cases[] = {
        {"search", EncodeSearchRequest(), {}},
        {"network read", EncodeReadNetRequest(kFirst), {}},
        {"network write", EncodeWriteNetRequest(record, kFirst), {0}},
        {"network write refused", EncodeWriteNetRequest(record, kSecond), {}},
        {"device read",
         EncodeDeviceParamRequest(kFirst, PARAM_OP_READ, StandardDeviceParamList(), params),
         {}},
        {"device write",
         EncodeDeviceParamRequest(kSecond, PARAM_OP_WRITE, StandardDeviceParamList(), params),
         {1}},
        {"factory reset", EncodeFactoryResetRequest(DefaultMac(2)), {2}},
        {"MAC write", EncodeWriteMacRequest(kFirst, kForeign), {}},
        {"foreign MAC", EncodeFactoryResetRequest(DefaultMac(7)), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(engine.handle(c.request).changed, c.changed);
    }
}

TEST(SimEngineScale, tenThousandModulesAnswerOneSearch) {
    SimOptions options;
    options.modules = 10000;
    SimEngine engine(options);
    const auto response = engine.handle(EncodeSearchRequest());
    ASSERT_EQ(response.replies.size(), 10000u);
    // A set drops duplicates, so 10000 entries prove that no two modules share a MAC. The last
    // byte alone could tell only 256 apart.
    std::set<Mac> macs;
    for (const Bytes& reply : response.replies) {
        const auto entry = DecodeSearchReply(ReplyFrame(reply));
        ASSERT_TRUE(entry);
        macs.insert(entry->mac);
    }
    EXPECT_EQ(macs.size(), 10000u);
}

// --- Faults -----------------------------------------------------------------

std::vector<Bytes> SearchWith(SimOptions options) {
    // A new engine for each call starts the random sequence again from options.seed, which lets
    // the drop test compare two runs with the same options.
    SimEngine engine(options);
    return engine.handle(EncodeSearchRequest()).replies;
}

TEST(SimEngineFaults, dropRatioSwallowsRepliesRepeatablyForASeed) {
    SimOptions options;
    options.dropRatio = 1.0;
    EXPECT_TRUE(SearchWith(options).empty());

    options.modules = 100;
    // About half of the 100 replies should go, but the exact count depends on the random sequence.
    // The test therefore asks only for some loss and some survivors, the same result for seed 7
    // twice, and another for seed 8.
    options.dropRatio = 0.5;
    options.seed = 7;
    const auto some = SearchWith(options);
    EXPECT_GT(some.size(), 0u);
    EXPECT_LT(some.size(), 100u);
    EXPECT_EQ(SearchWith(options), some);
    options.seed = 8;
    EXPECT_NE(SearchWith(options), some);
}

TEST(SimEngineFaults, badChecksumSpoilsOnlyTheChecksum) {
    SimOptions options;
    options.badChecksumRatio = 1.0;
    const auto bad = SearchWith(options);
    const auto good = SearchWith(SimOptions{});
    ASSERT_EQ(bad.size(), good.size());
    for (size_t i = 0; i < bad.size(); ++i) {
        EXPECT_FALSE(ParseFrame(bad[i], LEAD_REPLY).has_value());
        EXPECT_TRUE(std::equal(bad[i].begin(), bad[i].end() - 1, good[i].begin()));
    }
}

TEST(SimEngineFaults, duplicateSendsEveryReplyThatManyTimes) {
    SimOptions options;
    options.copies = 3;
    SimEngine engine(options);
    const auto replies = engine.handle(EncodeSearchRequest()).replies;
    ASSERT_EQ(replies.size(), 9u);
    for (size_t i = 0; i < 9; ++i) {
        const auto entry = DecodeSearchReply(ReplyFrame(replies[i]));
        ASSERT_TRUE(entry);
        // Copies of one reply follow each other directly: i / 3 maps replies 0 to 2 to module 0, 3
        // to 5 to module 1 and 6 to 8 to module 2.
        EXPECT_EQ(entry->mac, DefaultMac(i / 3));
    }
    EXPECT_EQ(engine.stats().repliesSent, 9u);
}

TEST(SimEngineFaults, writeStatusOtherThanOneRefusesTheRecord) {
    // Only status 1 means the record was taken. The values 2 and 255 show that a nonzero status is
    // sent back unchanged and still leaves the module as it was.
    for (uint8_t status : {uint8_t{0}, uint8_t{2}, uint8_t{255}}) {
        SimOptions options;
        options.writeStatus = status;
        SimEngine engine(options);
        const SimModule before = engine.modules()[0];
        NetParamRecord record = before.record;
        record.setStaticIp(0x0A000005);
        const auto replies = engine.handle(EncodeWriteNetRequest(record, kFirst)).replies;
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(DecodeWriteNetResult(ReplyFrame(replies[0])), (WriteNetResult{kFirst, status}));
        EXPECT_EQ(engine.modules()[0], before);
    }
}

TEST(SimEngineFaults, aModuleListedAsRefusingAnswersStatusZeroWhileTheOthersTakeTheRecord) {
    SimOptions options;
    options.refuseWritesFrom = {DefaultMac(1)};
    SimEngine engine(options);
    // Module 0 is the control: it must take the same change that module 1 refuses, so the list
    // works per MAC and not for the whole engine.
    for (size_t i : {size_t{0}, size_t{1}}) {
        const SimModule before = engine.modules()[i];
        NetParamRecord record = before.record;
        record.setStaticIp(0x0A000005);
        const auto replies = engine.handle(EncodeWriteNetRequest(record, before.mac)).replies;
        ASSERT_EQ(replies.size(), 1u);
        const auto result = DecodeWriteNetResult(ReplyFrame(replies[0]));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, i == 1 ? 0 : 1);
        EXPECT_EQ(engine.modules()[i].record.staticIp(),
                  i == 1 ? before.record.staticIp() : 0x0A000005u);
    }
}

TEST(SimEngineFaults, oversizeRepliesExceedTheReceiveBufferButStayValid) {
    SimOptions options;
    options.oversize = true;
    SimEngine engine(options);
    // Three search replies and one read reply are pooled, which gives the 4 below. Their length
    // and checksum fit the larger size, so ParseFrame accepts them, and the search decoder still
    // finds the MAC despite the extra bytes.
    std::vector<Bytes> replies = engine.handle(EncodeSearchRequest()).replies;
    const auto read = engine.handle(EncodeReadNetRequest(kFirst)).replies;
    replies.insert(replies.end(), read.begin(), read.end());
    ASSERT_EQ(replies.size(), 4u);
    for (const Bytes& reply : replies) {
        EXPECT_EQ(reply.size(), OVERSIZE_REPLY_SIZE);
        EXPECT_GT(reply.size(), MAX_DATAGRAM);
        EXPECT_TRUE(ParseFrame(reply, LEAD_REPLY).has_value());
    }
    const auto entry = DecodeSearchReply(ReplyFrame(replies[0]));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->mac, kFirst);
}

TEST(SimEngineFaults, truncatedRepliesAreTooShortForTheirFields) {
    SimOptions options;
    options.truncate = true;
    SimEngine engine(options);
    const auto search = engine.handle(EncodeSearchRequest()).replies;
    const auto read = engine.handle(EncodeReadNetRequest(kFirst)).replies;
    const auto write =
        engine.handle(EncodeWriteNetRequest(engine.modules()[0].record, kFirst)).replies;
    ASSERT_EQ(search.size(), 3u);
    ASSERT_EQ(read.size(), 1u);
    ASSERT_EQ(write.size(), 1u);
    // Truncation shortens the payload and not the finished datagram: the frames still parse, so
    // the decoders are the ones that must notice the missing fields and return nothing.
    for (const auto* replies : {&search, &read, &write})
        for (const Bytes& reply : *replies)
            EXPECT_TRUE(ParseFrame(reply, LEAD_REPLY).has_value());
    EXPECT_FALSE(DecodeSearchReply(ReplyFrame(search[0])));
    EXPECT_FALSE(DecodeReadNetReply(ReplyFrame(read[0])));
    EXPECT_FALSE(DecodeWriteNetResult(ReplyFrame(write[0])));
}

TEST(SimEngineFaults, searchOnlyModulesAreHeardButAnswerNothingElse) {
    SimOptions options;
    options.searchOnly = true;
    SimEngine engine(options);
    const SimModule before = engine.modules()[0];
    EXPECT_EQ(engine.handle(EncodeSearchRequest()).replies.size(), 3u);
    NetParamRecord record = before.record;
    record.setStaticIp(0x0A000005);
    for (const Bytes& request :
         {EncodeReadNetRequest(kFirst), EncodeWriteNetRequest(record, kFirst),
          EncodeFactoryResetRequest(kFirst)}) {
        const SimResponse response = engine.handle(request);
        EXPECT_TRUE(response.handled);
        EXPECT_TRUE(response.replies.empty()) << response.description;
    }
    EXPECT_EQ(engine.modules()[0], before);
}

} // namespace
} // namespace velqor::sim
