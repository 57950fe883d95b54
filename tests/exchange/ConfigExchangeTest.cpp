// The exchange with a transport that has no sockets: what goes out, and which
// reply ends which request.

#include "FakeClock.h"
#include "FakeTransport.h"

#include "ConfigExchange.h"
#include "ModuleCommands.h"
#include "ModuleSide.h"
#include "ParamBlock.h"

#include "Samples.h"
#include "TestBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace velqor::exchange {
namespace {

using namespace std::chrono_literals;
using test::FakeTransport;

// Drives ConfigExchange by hand, without sockets or real waiting. wire->receive() puts datagrams
// into the exchange's inbox, and nothing reaches the listener or a request's completion until
// deliver() routes them; wire->sent() shows the frames that went out. Time moves only when a test
// advances the fake clock, so resends, search windows and time limits fall due exactly where a
// test puts them, and are acted on at the next deliver(). Most checks compare the listener's list
// of event lines, which fixes both what was reported and in which order.
const Mac kA{0x02, 0, 0, 0, 0, 0x0A};
// Differs from kA in the last byte only, so a comparison that stops short of it would mix the two
// up.
const Mac kB{0x02, 0, 0, 0, 0, 0x0B};

// Every event, as one line, in the order it came.
class RecordingListener : public ExchangeListener {
public:
    // The drop count is added only when it is not zero, so a plain "search ended" in an expected
    // list also says that nothing was dropped.
    void onSearchEnded(const SearchSummary& summary) override {
        events.push_back(summary.kernelDrops
                             ? "search ended, " + std::to_string(summary.kernelDrops) + " dropped"
                             : "search ended");
    }
    void onSearchReply(const DeviceEntry& entry, const Arrival& arrival) override {
        events.push_back("search " + MacDashedText(entry.mac) + " if" +
                         std::to_string(arrival.interfaceIndex));
        // Runs after the event is recorded, so whatever a nested deliver() reports is listed
        // behind this reply.
        if (whileHandling)
            whileHandling();
    }
    // The attempts include the first sending: a request answered without a resend reads "after 1".
    // The whole outcome is kept as well, for tests that look at the id, the module or the reply's
    // contents.
    void onRequestEnded(const RequestOutcome& outcome) override {
        outcomes.push_back(outcome);
        events.push_back(std::string("ended ") + std::string(RequestKindName(outcome.kind)) +
                         (outcome.reply ? " answered" : " unanswered") + " after " +
                         std::to_string(outcome.attempts));
    }
    // The number is the position of the reply's type in the Reply variant: in the tests below 0 is
    // a search reply, 1 a network read, 2 a network write result and 3 a device parameter reply.
    // Reordering the variant changes the expected lines.
    void onUnansweredReply(const Reply& reply, const Arrival&) override {
        events.push_back("unanswered " + std::to_string(reply.index()));
    }
    void onRequestResent(const PendingRequest& request) override {
        events.push_back("resent " + std::to_string(request.attempts));
    }
    // Counts what arrives whether or not it can be decoded or paired with a request.
    void onDatagram(const net::ReceivedDatagram&) override { ++datagrams; }

    std::vector<std::string> events;
    std::vector<RequestOutcome> outcomes;
    int datagrams = 0;
    std::function<void()> whileHandling;
};

class ConfigExchangeTest : public ::testing::Test {
protected:
    ConfigExchangeTest() {
        // The raw pointer is taken before the transport is moved into the exchange, which owns it
        // from then on; wire is valid only as long as the exchange lives.
        auto fake = std::make_unique<FakeTransport>();
        wire = fake.get();
        // 100 ms for an answer and one resend, so a request without an answer ends after 2
        // attempts.
        exchange = std::make_unique<ConfigExchange>(listener, std::move(fake),
                                                    RequestTiming{100ms, 1}, clock);
        // EXPECT rather than ASSERT, because ASSERT returns from the function and a constructor
        // does not allow that.
        EXPECT_TRUE(exchange->start([this] { ++readyCalls; }));
        const net::HostAddress lo{0x7F000001, "lo", true};
        exchange->refreshAdapterSlots(std::span(&lo, 1));
    }

    // Moves the clock on to then, and delivers.
    void deliverAt(Clock::time_point then) {
        // The clock jumps in one step, and then must not lie before the present time. Deadlines
        // passed on the way are seen together by the single deliver() that follows.
        clock->advance(then - clock->now());
        exchange->deliver();
    }

    // Declared before the exchange and so destroyed after it, since the exchange reports to it by
    // reference.
    RecordingListener listener;
    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    FakeTransport* wire = nullptr;
    std::unique_ptr<ConfigExchange> exchange;
    // Atomic because the ready callback runs on whichever thread hands a datagram over.
    std::atomic<int> readyCalls{0};
};

TEST_F(ConfigExchangeTest, EachRequestGoesOutAsItsFrame) {
    exchange->search();
    exchange->readNetRecord(kA);
    NetParamRecord record;
    record.setStaticIp(0x0A000001);
    exchange->writeNetRecord(kA, record);
    exchange->readDeviceParams(kA);
    DeviceParamStore store;
    store.tempUpper = 30.0f;
    exchange->writeDeviceParams(kA, store);
    exchange->factoryReset(kA);
    exchange->writeMac(kA, kB);

    const DeviceParamList all = StandardDeviceParamList();
    // The frames are compared in the order of the calls. No deliver() came between them, so a
    // request goes out at once and does not wait for the one before, even to the same module.
    EXPECT_EQ(wire->sent(), (std::vector<std::vector<uint8_t>>{
                                EncodeSearchRequest(),
                                EncodeReadNetRequest(kA),
                                EncodeWriteNetRequest(record, kA),
                                EncodeDeviceParamRequest(kA, PARAM_OP_READ, all, {}),
                                EncodeDeviceParamRequest(kA, PARAM_OP_WRITE, all, store),
                                EncodeFactoryResetRequest(kA),
                                EncodeWriteMacRequest(kA, kB),
                            }));
}

TEST_F(ConfigExchangeTest, OnlyTheAnswerFromTheAskedModuleEndsARequest) {
    NetParamRecord record;
    record.setGateway(0x0A0000FE);
    const RequestId id = exchange->readNetRecord(kA);
    // The right kind of reply from the wrong module, then the wrong kind from the right module:
    // neither may end the request.
    wire->receive(EncodeReadNetReply(kB, NetParamRecord{}));
    wire->receive(EncodeWriteNetResult(kA, 1));
    wire->receive(EncodeReadNetReply(kA, record));
    wire->receive(EncodeReadNetReply(kA, record)); // a copy, after the end
    exchange->deliver();

    EXPECT_EQ(listener.events, (std::vector<std::string>{
                                   "unanswered 1",
                                   "unanswered 2",
                                   "ended network parameter read answered after 1",
                                   "unanswered 1",
                               }));
    ASSERT_EQ(listener.outcomes.size(), 1u);
    EXPECT_EQ(listener.outcomes[0].id, id);
    EXPECT_EQ(listener.outcomes[0].mac, kA);
    ASSERT_TRUE(listener.outcomes[0].reply);
    EXPECT_EQ(std::get<ReadNetReply>(*listener.outcomes[0].reply).record, record);
    EXPECT_FALSE(exchange->waiting(id));
    // Each datagram is counted, also those that ended no request.
    EXPECT_EQ(listener.datagrams, 4);
}

TEST_F(ConfigExchangeTest, ADeviceParameterRequestTakesOnlyItsOwnOperation) {
    const RequestId write = exchange->writeDeviceParams(kA, DeviceParamStore{});
    const DeviceParamList all = StandardDeviceParamList();
    // A read reply and a write acknowledgement are the same type of Reply, so module and type do
    // not suffice to pair them; the operation must match too.
    wire->receive(EncodeDeviceParamReply(kA, BuildParamReadReplyBlock(all, DeviceParamStore{})));
    exchange->deliver();
    EXPECT_TRUE(exchange->waiting(write));

    wire->receive(EncodeDeviceParamWriteAck(kA));
    exchange->deliver();
    EXPECT_FALSE(exchange->waiting(write));
    EXPECT_EQ(listener.events,
              (std::vector<std::string>{"unanswered 3",
                                        "ended device parameter write answered after 1"}));
}

TEST_F(ConfigExchangeTest, AnUnansweredRequestIsSentAgainThenEndsWithoutAReply) {
    const auto t0 = clock->now();
    const RequestId id = exchange->readNetRecord(kA);
    // A deadline exists as long as something is waiting; the front end can set its timer by it.
    ASSERT_TRUE(exchange->nextDeadline());

    // Half of the 100 ms have passed: nothing is due.
    deliverAt(t0 + 50ms);
    EXPECT_TRUE(listener.events.empty());
    // Ten seconds hold many periods of 100 ms, yet one deliver() resends only once. The second
    // jump finds no attempt left and ends the request.
    deliverAt(t0 + 10s);
    deliverAt(t0 + 20s);

    EXPECT_EQ(listener.events, (std::vector<std::string>{
                                   "resent 2", "ended network parameter read unanswered after 2"}));
    EXPECT_EQ(wire->sent(), (std::vector<std::vector<uint8_t>>(2, EncodeReadNetRequest(kA))));
    EXPECT_FALSE(exchange->waiting(id));
    EXPECT_FALSE(exchange->nextDeadline());
}

TEST_F(ConfigExchangeTest, SearchRepliesAreNeverPairedAndNoiseOnlyCountsAsADatagram) {
    exchange->search();
    const auto name = std::vector<uint8_t>{'m'};
    std::vector<net::ReceivedDatagram> batch;
    // The third value is the interface the datagram came in on, which the listener shows as "if3".
    batch.push_back({EncodeSearchReply(0x0A000002, kA, 1, name), {}, 3});
    batch.push_back({{0x55, 0x00}, {}, 3});          // too short
    batch.push_back({EncodeSearchRequest(), {}, 3}); // a request, ours coming back
    batch.push_back({EncodeSearchReply(0x0A000003, kB, 1, name), {}, 4});
    // Larger than any reply: shown to whoever watches every datagram, never decoded,
    // though its first bytes are a valid reply.
    batch.push_back({EncodeSearchReply(0x0A000004, kA, 1, name), {}, 4, 1500});
    wire->receive(std::move(batch));
    exchange->deliver();

    EXPECT_EQ(listener.events, (std::vector<std::string>{"search 02-00-00-00-00-0A if3",
                                                         "search 02-00-00-00-00-0B if4"}));
    // All five are counted, though only two were reported as replies.
    EXPECT_EQ(listener.datagrams, 5);
}

TEST_F(ConfigExchangeTest, DeliveringAgainFromAListenerKeepsArrivalOrder) {
    exchange->search();
    const auto name = std::vector<uint8_t>{'m'};
    for (uint8_t i = 1; i <= 4; ++i)
        wire->receive(EncodeSearchReply(i, Mac{2, 0, 0, 0, 0, i}, 1, name));
    wire->receive(EncodeWriteNetResult(kA, 0));
    // As a modal box's nested event loop would: the first reply's handling
    // delivers the rest before it returns.
    bool nested = false;
    // exchange() returns the old value: the first call finds false, sets the flag and delivers,
    // and later calls return at once. The nesting is therefore one level deep.
    listener.whileHandling = [&] {
        if (std::exchange(nested, true))
            return;
        exchange->deliver();
    };
    exchange->deliver();
    // The last datagram is not a search reply, so the list also shows that order holds across
    // kinds.
    EXPECT_EQ(listener.events, (std::vector<std::string>{
                                   "search 02-00-00-00-00-01 if1",
                                   "search 02-00-00-00-00-02 if1",
                                   "search 02-00-00-00-00-03 if1",
                                   "search 02-00-00-00-00-04 if1",
                                   "unanswered 2",
                               }));
}

TEST_F(ConfigExchangeTest, TheFrontEndIsWokenOncePerBatchItHasNotTakenYet) {
    const auto reply = EncodeModuleAck(CMD_FACTORY_RESET, kA);
    wire->receive(reply);
    wire->receive(reply);
    // The second datagram joined a batch already announced, so it woke nobody.
    EXPECT_EQ(readyCalls, 1);
    exchange->deliver();
    wire->receive(reply);
    EXPECT_EQ(readyCalls, 2);

    // From another thread, as the receiver hands over.
    std::thread receiver([&] { wire->receive(reply); });
    // Joined before the count is read, so the handover is complete by then.
    receiver.join();
    // The reply before this one is still waiting, so the front end needs no further call.
    EXPECT_EQ(readyCalls, 2);
    exchange->deliver();
    EXPECT_EQ(listener.datagrams, 4);
}

TEST_F(ConfigExchangeTest, ASearchListsUntilItIsQuietOrItsTimeIsUp) {
    const auto name = std::vector<uint8_t>{'m'};
    const auto reply = [&](uint8_t i) {
        wire->receive(EncodeSearchReply(i, Mac{2, 0, 0, 0, 0, i}, 1, name));
    };
    // Ends after 200 ms without a reply, or after 1000 ms in any case.
    exchange->search(SearchWindow{200ms, 1000ms});
    const auto t0 = clock->now();
    EXPECT_TRUE(exchange->searching());
    reply(1);
    deliverAt(t0 + 150ms);
    // Quiet for less than 200 ms since that reply: still listing.
    reply(2);
    deliverAt(t0 + 300ms);
    ASSERT_TRUE(exchange->nextDeadline());
    // The second reply was received at 150 ms and delivered at 300 ms. The bound holds whichever
    // of the two starts the quiet time: 150 + 200 = 350 or 300 + 200 = 500. The step to 501 ms
    // lies past both.
    EXPECT_LE(*exchange->nextDeadline(), t0 + 500ms);
    deliverAt(t0 + 501ms);
    EXPECT_FALSE(exchange->searching());
    // A reply after the end is no longer listed.
    reply(3);
    deliverAt(t0 + 600ms);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"search 02-00-00-00-00-01 if1",
                                                         "search 02-00-00-00-00-02 if1",
                                                         "search ended", "unanswered 0"}));

    // Replies that never stop: the limit ends the search all the same.
    listener.events.clear();
    exchange->search(SearchWindow{200ms, 1000ms});
    const auto t1 = clock->now();
    // Replies come 150 ms apart, less than the 200 ms of quiet that would end the search. The
    // rounds go from 0 to 1350 ms, so the limit of 1000 ms is passed between the seventh and the
    // eighth, and the last replies find no search.
    for (int i = 0; i < 10; ++i) {
        reply(4);
        deliverAt(t1 + i * 150ms);
    }
    EXPECT_FALSE(exchange->searching());
    EXPECT_EQ(listener.events.back(), "unanswered 0");
    // Looked for anywhere in the list, because replies that came too late follow it.
    EXPECT_NE(std::find(listener.events.begin(), listener.events.end(), "search ended"),
              listener.events.end());
}

TEST_F(ConfigExchangeTest, ASearchHearsEveryReplyItReceivedInTimeHoweverSlowlyTheyAreRouted) {
    const auto name = std::vector<uint8_t>{'m'};
    std::vector<net::ReceivedDatagram> burst;
    for (uint8_t i = 1; i <= 40; ++i)
        burst.push_back({EncodeSearchReply(i, Mac{2, 0, 0, 0, 0, i}, 1, name), {}, 1});
    exchange->search(SearchWindow{50ms, 200ms});
    const auto t0 = clock->now();
    // The whole burst is received at t0, well within the search's time; only the handling is late.
    wire->receive(std::move(burst));
    // A busy front end: each reply takes 10 ms to handle, so the search's time
    // is up while most of the burst still waits, and deliver() runs in slices.
    listener.whileHandling = [&] { clock->advance(10ms); };
    // deliver() returns true while datagrams still wait, so this goes on until the inbox is empty.
    while (exchange->deliver(8ms)) {
    }
    // Otherwise the hook would go on moving the clock in later deliveries.
    listener.whileHandling = nullptr;
    // 40 replies of 10 ms take 400 ms, twice the limit. This makes sure that the search really ran
    // out during the handling.
    EXPECT_GT(clock->now(), t0 + 200ms);
    EXPECT_FALSE(exchange->searching());
    ASSERT_EQ(listener.events.size(), 41u);
    // Index 39 is the fortieth reply, whose address ends in 0x28 = 40. The end is reported only
    // after it, not when the time ran out.
    EXPECT_EQ(listener.events[39], "search 02-00-00-00-00-28 if1");
    EXPECT_EQ(listener.events[40], "search ended");

    // What comes after its end is no longer its own.
    wire->receive(EncodeSearchReply(41, kA, 1, name));
    exchange->deliver();
    EXPECT_EQ(listener.events.back(), "unanswered 0");
}

TEST_F(ConfigExchangeTest, RepliesReceivedBeforeASearchWentOutAreNotItsOwn) {
    const auto name = std::vector<uint8_t>{'m'};
    exchange->search();
    // Late replies to the first search, still waiting when the next one is sent.
    wire->receive(EncodeSearchReply(7, kA, 1, name));
    // Ends the first search, and its late reply is then unanswered although it is routed while the
    // second one is listing: what counts is when it was received.
    exchange->search();
    wire->receive(EncodeSearchReply(9, kB, 1, name));
    exchange->deliver();
    EXPECT_EQ(listener.events, (std::vector<std::string>{"search ended", "unanswered 0",
                                                         "search 02-00-00-00-00-0B if1"}));

    // The next round of the same search still hears a late reply to the round before.
    listener.events.clear();
    wire->receive(EncodeSearchReply(7, kA, 1, name));
    // The true marks this as another round of the same search. It still reports the end of the
    // round before, but the reply already waiting is listed and not turned away.
    exchange->search({}, {}, true);
    exchange->deliver();
    EXPECT_EQ(listener.events,
              (std::vector<std::string>{"search ended", "search 02-00-00-00-00-0A if1"}));
}

TEST_F(ConfigExchangeTest, ANewSearchEndsTheOneBeforeAndEndSearchEndsItNow) {
    exchange->search();
    exchange->search();
    exchange->endSearch();
    // No search is left to end, so this adds no event: two searches give two lines.
    exchange->endSearch();
    EXPECT_EQ(listener.events, (std::vector<std::string>{"search ended", "search ended"}));
    EXPECT_EQ(wire->sent(), (std::vector<std::vector<uint8_t>>(2, EncodeSearchRequest())));
}

TEST_F(ConfigExchangeTest, AwaitingAModuleSearchesOnceASecondUntilItAnswers) {
    const RequestId id = exchange->awaitModule(kB, 3000ms);
    const auto t0 = clock->now();
    // The wait sent its first search when it began; one second later the second goes out, reported
    // as a resend.
    deliverAt(t0 + 1000ms);
    // Another module's answer does not end the wait, nor is it listed.
    wire->receive(EncodeSearchReply(7, kA, 1, std::vector<uint8_t>{'a'}));
    // The address 9 tells this answer from the other module's 7 when the outcome is checked below.
    wire->receive(EncodeSearchReply(9, kB, 1, std::vector<uint8_t>{'b'}));
    deliverAt(t0 + 1100ms);

    EXPECT_EQ(wire->sent(), (std::vector<std::vector<uint8_t>>(2, EncodeSearchRequest())));
    EXPECT_EQ(listener.events, (std::vector<std::string>{"resent 2", "unanswered 0",
                                                         "ended search for answered after 2"}));
    ASSERT_EQ(listener.outcomes.size(), 1u);
    EXPECT_EQ(listener.outcomes[0].id, id);
    // For this kind of request the reply is the module's search entry.
    EXPECT_EQ(std::get<DeviceEntry>(*listener.outcomes[0].reply).address, 9u);

    // Nobody answers: three searches in three seconds, then the wait ends.
    listener.events.clear();
    wire->clearSent();
    exchange->awaitModule(kA, 3000ms);
    const auto t1 = clock->now();
    // Searches go out at 0, 1 and 2 seconds. At 3 seconds the time is up, and the wait ends
    // without a fourth.
    for (int s = 1; s <= 3; ++s)
        deliverAt(t1 + s * 1000ms);
    EXPECT_EQ(wire->sent().size(), 3u);
    EXPECT_EQ(listener.events.back(), "ended search for unanswered after 3");
}

TEST_F(ConfigExchangeTest, ASearchSaysHowManyRepliesTheKernelDropped) {
    // The transport's count is a running total. The search notes it at the start and reports the
    // difference at its end: 12 - 5 = 7.
    wire->setKernelDrops(5);
    exchange->search();
    wire->setKernelDrops(12);
    exchange->endSearch();
    EXPECT_EQ(listener.events, std::vector<std::string>{"search ended, 7 dropped"});
}

TEST_F(ConfigExchangeTest, AFullInboxStopsTheReceiverUntilTheFrontEndMakesRoom) {
    // Bigger than the inbox's cap, handed over in batches as the receiver does.
    const auto ack = EncodeModuleAck(CMD_FACTORY_RESET, kA);
    bool room = true;
    int batches = 0;
    while (room) {
        std::vector<net::ReceivedDatagram> batch(1000, net::ReceivedDatagram{ack, {}, 1});
        // receive() returns false once the inbox is full. The batch that filled it is still kept,
        // as the final count shows.
        room = wire->receive(std::move(batch));
        ++batches;
        // Bounds the loop: an inbox without a cap would otherwise grow for ever.
        ASSERT_LT(batches, 1000) << "the inbox never filled";
    }
    EXPECT_EQ(wire->pausesAsked(), 1);
    EXPECT_EQ(wire->resumes(), 0);

    // A slice of a few milliseconds leaves the rest waiting; the receiver is
    // resumed once half the room is free again, not before.
    bool more = exchange->deliver(std::chrono::microseconds(0));
    EXPECT_TRUE(more);
    EXPECT_EQ(wire->resumes(), 0);
    while (more)
        more = exchange->deliver(std::chrono::milliseconds(5));
    // One resume for one pause, however many slices it took to empty the inbox.
    EXPECT_EQ(wire->resumes(), 1);
    EXPECT_EQ(listener.datagrams, batches * 1000);
}

// The exchange keeps no module's values: each answer goes to the completion of
// the request it answers, and only to that one.
TEST_F(ConfigExchangeTest, ARequestCancelledByACompletionThatEndedWithItDoesNotEnd) {
    // Both run out at the same moment; the first one's owner cancels the second.
    const auto t0 = clock->now();
    // Declared ahead of the first request because its completion captures it by reference; it has
    // its value long before that completion runs.
    RequestId second = 0;
    int secondDone = 0;
    const RequestId first =
        exchange->readNetRecord(kA, [&](const RequestOutcome&) { exchange->cancel(second); });
    second = exchange->readNetRecord(kB, [&](const RequestOutcome&) { ++secondDone; });
    // Both are resent here, and in the next step both run out within the same deliver(). The
    // second is thus already due when the first one's completion cancels it.
    deliverAt(t0 + 10s);
    deliverAt(t0 + 20s);

    // The cancelled request is reported neither to the listener nor to its own completion.
    ASSERT_EQ(listener.outcomes.size(), 1u);
    EXPECT_EQ(listener.outcomes[0].id, first);
    EXPECT_EQ(secondDone, 0);
    EXPECT_FALSE(exchange->waiting(second));
    EXPECT_FALSE(exchange->nextDeadline());
}

TEST_F(ConfigExchangeTest, EachCompletionHearsOnlyItsOwnModulesAnswer) {
    const DeviceParamList all = StandardDeviceParamList();
    const DeviceParamStore storeA = test::TypicalStore();
    NetParamRecord recordA;
    recordA.setStaticIp(0x0A000001);
    NetParamRecord recordB;
    recordB.setStaticIp(0x0A000002);
    std::vector<std::pair<Mac, Reply>> heard;
    const auto completion = [&](const RequestOutcome& outcome) {
        // Returns only from the lambda when it fails; the size check further down then stops the
        // test.
        ASSERT_TRUE(outcome.reply);
        heard.emplace_back(outcome.mac, *outcome.reply);
    };
    (void)exchange->readNetRecord(kA, completion);
    (void)exchange->readNetRecord(kB, completion);
    (void)exchange->readDeviceParams(kA, completion);
    // The answers come in another order than the questions, and kA has two requests of different
    // kinds open. Completions run in the order of arrival, each with its own module's values.
    wire->receive(EncodeReadNetReply(kB, recordB));
    wire->receive(EncodeDeviceParamReply(kA, BuildParamReadReplyBlock(all, storeA)));
    wire->receive(EncodeReadNetReply(kA, recordA));
    exchange->deliver();

    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].first, kB);
    EXPECT_EQ(std::get<ReadNetReply>(heard[0].second).record, recordB);
    EXPECT_EQ(heard[1].first, kA);
    DeviceParamStore store;
    // Applied to a fresh store, so equality shows that the reply carried every value that differs
    // from the defaults.
    ApplyParamElements(std::get<DeviceParamReply>(heard[1].second).elements, store);
    EXPECT_EQ(store, storeA);
    EXPECT_EQ(heard[2].first, kA);
    EXPECT_EQ(std::get<ReadNetReply>(heard[2].second).record, recordA);
    // The listener hears of each end as well; a completion does not replace it.
    EXPECT_EQ(listener.outcomes.size(), 3u);
}

TEST(ConfigExchangeSettle, AnswersThatDisagreeEndTheRequestWithBoth) {
    RecordingListener listener;
    auto fake = std::make_unique<FakeTransport>();
    FakeTransport& wire = *fake;
    auto clock = std::make_shared<test::FakeClock>();
    // No resend, and a third value of 50 ms: the first answer does not end the request at once but
    // is held that long in case another one disagrees. The fixture's timing leaves this out, hence
    // the separate setup.
    ConfigExchange exchange(listener, std::move(fake), RequestTiming{100ms, 0, 50ms}, clock);
    ASSERT_TRUE(exchange.start());
    const net::HostAddress lo{0x7F000001, "lo", true};
    exchange.refreshAdapterSlots(std::span(&lo, 1));
    NetParamRecord real;
    real.setStaticIp(0x0A000001);
    NetParamRecord forged;
    forged.setGateway(0x0A0000FE);
    exchange.readNetRecord(kA);
    wire.receive(EncodeReadNetReply(kA, real));
    wire.receive(EncodeReadNetReply(kA, forged));
    exchange.deliver();
    // Both answers have been routed, but the 50 ms are not over.
    EXPECT_TRUE(listener.outcomes.empty());
    // 60 ms is past the settling time and still short of the 100 ms allowed for an answer.
    clock->advance(60ms);
    exchange.deliver();

    ASSERT_EQ(listener.outcomes.size(), 1u);
    const RequestOutcome& outcome = listener.outcomes[0];
    // The answer that came first is the reply; the later one that differs is listed beside it, so
    // the caller can see that they disagreed.
    EXPECT_EQ(std::get<ReadNetReply>(*outcome.reply).record, real);
    ASSERT_EQ(outcome.disagreeing.size(), 1u);
    EXPECT_EQ(std::get<ReadNetReply>(outcome.disagreeing[0]).record, forged);
}

TEST_F(ConfigExchangeTest, NothingArrivesAfterShutdown) {
    exchange->shutdown();
    EXPECT_FALSE(exchange->transport().receiving());
    wire->receive(EncodeModuleAck(CMD_FACTORY_RESET, kA));
    // Calling deliver() after shutdown is allowed and finds nothing.
    exchange->deliver();
    EXPECT_EQ(listener.datagrams, 0);
}

} // namespace
} // namespace velqor::exchange
