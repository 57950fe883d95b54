// Which reply answers which request, and when a request is sent again or ends.

#include "PendingRequests.h"

#include "ModuleSide.h"

#include <gtest/gtest.h>

namespace velqor::exchange {
namespace {

using namespace std::chrono_literals;

// The two addresses differ only in the last byte, so a match that left that byte out would take
// one module for the other.
const Mac kA{0x02, 0, 0, 0, 0, 0x0A};
const Mac kB{0x02, 0, 0, 0, 0, 0x0B};

Reply ReadReplyFrom(const Mac& mac) {
    return ReadNetReply{mac, NetParamRecord{}};
}
// The 1 is the value the tests below call taken; a refused write carries 0 in its place.
Reply WriteResultFrom(const Mac& mac) {
    return WriteNetResult{mac, 1};
}
Reply ParamsFrom(const Mac& mac, DeviceParamReplyKind kind) {
    return DeviceParamReply{mac, kind, {}};
}

// Calls Answers directly, with no pending list behind it. The rows that must not match keep most
// things right and change one, such as the module or the request kind, so a failing row points at
// the check that broke.
TEST(PendingRequests, AReplyAnswersOnlyItsKindOfRequestToItsModule) {
    struct Case {
        const char* name;
        Reply reply;
        RequestKind kind;
        Mac mac;
        bool answers;
    };
    // DeviceParamReply is one type for two requests, so its own kind decides: ReadCompleted
    // answers ReadDeviceParams and WriteAcknowledged answers WriteDeviceParams, never crosswise.
    // The search entry carries kA and still does not answer a ReadNet to kA, so the right address
    // alone is not enough.
    const Case cases[] = {
        {"read reply, read", ReadReplyFrom(kA), RequestKind::ReadNet, kA, true},
        {"read reply, other module", ReadReplyFrom(kB), RequestKind::ReadNet, kA, false},
        {"read reply, write", ReadReplyFrom(kA), RequestKind::WriteNet, kA, false},
        {"write result, write", WriteResultFrom(kA), RequestKind::WriteNet, kA, true},
        {"write result, other module", WriteResultFrom(kB), RequestKind::WriteNet, kA, false},
        {"params read, params read", ParamsFrom(kA, DeviceParamReplyKind::ReadCompleted),
         RequestKind::ReadDeviceParams, kA, true},
        {"params ack, params read", ParamsFrom(kA, DeviceParamReplyKind::WriteAcknowledged),
         RequestKind::ReadDeviceParams, kA, false},
        {"params ack, params write", ParamsFrom(kA, DeviceParamReplyKind::WriteAcknowledged),
         RequestKind::WriteDeviceParams, kA, true},
        {"params read, params write", ParamsFrom(kA, DeviceParamReplyKind::ReadCompleted),
         RequestKind::WriteDeviceParams, kA, false},
        {"params ack, other module", ParamsFrom(kB, DeviceParamReplyKind::WriteAcknowledged),
         RequestKind::WriteDeviceParams, kA, false},
        {"search reply", DeviceEntry{0, "0.0.0.0", kA, 1, "m"}, RequestKind::ReadNet, kA, false},
        {"unhandled", UnhandledReply{CMD_FACTORY_RESET}, RequestKind::ReadNet, kA, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Answers(c.reply, c.kind, c.mac), c.answers);
    }
}

TEST(PendingRequests, TheOldestMatchingRequestIsAnsweredAndTheOthersWait) {
    PendingRequests pending;
    const auto now = Clock::now();
    // The one-byte frames 1, 2 and 3 tell the requests apart later. The request to kB sits between
    // the two to kA, so the second kA reply has to pass over it.
    const RequestId first = pending.add(RequestKind::ReadNet, kA, {1}, now);
    const RequestId other = pending.add(RequestKind::ReadNet, kB, {2}, now);
    const RequestId second = pending.add(RequestKind::ReadNet, kA, {3}, now);

    auto taken = pending.take(ReadReplyFrom(kA), now);
    EXPECT_TRUE(taken.matched);
    // With the default timing the first matching reply ends the request within the same take call;
    // the tests that pass a settle time see matched without ended instead.
    ASSERT_TRUE(taken.ended);
    EXPECT_EQ(taken.ended->id, first);
    // The ended request hands back the frame given to add together with the reply that answered
    // it.
    EXPECT_EQ(taken.ended->frame, std::vector<uint8_t>{1});
    EXPECT_EQ(taken.ended->answer, ReadReplyFrom(kA));
    EXPECT_FALSE(pending.contains(first));
    EXPECT_TRUE(pending.contains(other));
    EXPECT_TRUE(pending.contains(second));

    // A write result finds only reads here. It must come back unmatched and must not use up the
    // second read, which the next reply still has to find.
    taken = pending.take(WriteResultFrom(kA), now);
    EXPECT_FALSE(taken.matched);
    EXPECT_FALSE(taken.ended);
    EXPECT_EQ(pending.take(ReadReplyFrom(kA), now).ended->id, second);
    // Both reads to kA have ended by now, so a third reply matches nothing, although the read to
    // kB still waits.
    EXPECT_FALSE(pending.take(ReadReplyFrom(kA), now).matched);
}

TEST(PendingRequests, AnswersThatDisagreeWithinTheSettleTimeAreKeptOnce) {
    // The values are the wait before a request is due, the number of times it may be sent again,
    // and the settle time in which further answers are collected.
    PendingRequests pending(RequestTiming{1000ms, 2, 200ms});
    const auto t0 = Clock::now();
    const RequestId id = pending.add(RequestKind::WriteNet, kA, {}, t0);
    const Reply taken = WriteNetResult{kA, 1};
    const Reply refused = WriteNetResult{kA, 0};

    // The first answer starts the settle time; it does not end the request yet.
    auto result = pending.take(taken, t0 + 10ms);
    EXPECT_TRUE(result.matched);
    EXPECT_FALSE(result.ended);
    // The deadline moves from t0 + 1000ms to the first answer's time plus the settle time: 10 +
    // 200 = 210. The answers at 50ms below must not move it again, or the request would not settle
    // until 250ms.
    EXPECT_EQ(pending.nextDeadline(), t0 + 210ms);
    // A copy of the answer (heard through a second adapter) is no disagreement;
    // a different one is kept, once.
    for (const Reply& reply : {taken, refused, refused, taken})
        EXPECT_TRUE(pending.take(reply, t0 + 50ms).matched);
    // Another module's answer is not this request's.
    EXPECT_FALSE(pending.take(WriteNetResult{kB, 0}, t0 + 50ms).matched);

    // The deadline itself counts as due: at 209ms nothing settles, at 210ms the request does.
    EXPECT_TRUE(pending.takeDue(t0 + 209ms).settled.empty());
    const auto due = pending.takeDue(t0 + 210ms);
    ASSERT_EQ(due.settled.size(), 1u);
    EXPECT_EQ(due.settled[0].id, id);
    // The first answer stays the answer whatever follows. The two refused replies leave one entry
    // in disagreeing, and the repeated taken leaves none.
    EXPECT_EQ(due.settled[0].answer, taken);
    EXPECT_EQ(due.settled[0].disagreeing, std::vector<Reply>{refused});
    // An answered request is not sent again, even with both retries left; settling removes it from
    // the list.
    EXPECT_TRUE(due.resend.empty());
    EXPECT_TRUE(pending.empty());
}

// A read that settles and a newer read of the same module: a reply goes to the
// one that waits, and the copies that follow (ten slots hear each answer ten
// times) to the one that settles, which they agree with.
TEST(PendingRequests, AWaitingRequestTakesTheReplyBeforeOneThatSettles) {
    PendingRequests pending(RequestTiming{1000ms, 2, 200ms});
    const auto t0 = Clock::now();
    const RequestId settling = pending.add(RequestKind::WriteNet, kA, {1}, t0);
    const WriteNetResult taken{kA, 1};
    // This answer starts the first request's settle time, which ends at t0 + 200ms. It has to come
    // before the second add, so that one request settles while the other has no answer yet.
    EXPECT_TRUE(pending.take(taken, t0).matched);
    const RequestId waiting = pending.add(RequestKind::WriteNet, kA, {2}, t0 + 1ms);
    pending.add(RequestKind::ReadNet, kA, {3}, t0 + 1ms); // another kind: never answered here

    const WriteNetResult refused{kA, 0};
    // The older request could take this as a disagreement, but the newer one has no answer, so it
    // gets the reply and settles at 2 + 200 = 202ms.
    EXPECT_TRUE(pending.take(refused, t0 + 2ms).matched);
    // Both answers keep coming while both requests settle. However often they repeat, refused may
    // count once against the older request, and taken must not count against the newer one.
    for (int copy = 0; copy < 9; ++copy) {
        EXPECT_TRUE(pending.take(refused, t0 + 3ms).matched);
        EXPECT_TRUE(pending.take(taken, t0 + 3ms).matched);
    }

    // Both settle times, 200ms and 202ms, have passed, so one call returns both requests, in the
    // order they were added. The read is not due before its own deadline, 1 + 1000 = 1001ms.
    const auto due = pending.takeDue(t0 + 202ms);
    ASSERT_EQ(due.settled.size(), 2u);
    EXPECT_EQ(due.settled[0].id, settling);
    EXPECT_EQ(due.settled[0].answer, Reply(taken));
    EXPECT_EQ(due.settled[0].disagreeing, std::vector<Reply>{refused});
    EXPECT_EQ(due.settled[1].id, waiting);
    EXPECT_EQ(due.settled[1].answer, Reply(refused));
    EXPECT_TRUE(due.settled[1].disagreeing.empty());
    EXPECT_FALSE(pending.empty()); // the read still waits
}

// Two retries make three sends. The first wait ends at 100ms and the second at 200ms, each with a
// resend; the third ends at 300ms and the request expires.
TEST(PendingRequests, ARequestIsSentAgainUntilItsRetriesAreSpentThenEnds) {
    PendingRequests pending(RequestTiming{100ms, 2});
    const auto t0 = Clock::now();
    const RequestId id = pending.add(RequestKind::WriteNet, kA, {9}, t0);
    EXPECT_EQ(pending.nextDeadline(), t0 + 100ms);

    // Nothing is due before the deadline.
    auto due = pending.takeDue(t0 + 99ms);
    EXPECT_TRUE(due.resend.empty());
    EXPECT_TRUE(due.expired.empty());

    for (int attempt = 2; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        // Attempts count the first send too, so the first resend is attempt 2, due at (2 - 1) *
        // 100 = 100ms, and attempt 3 is due at 200ms.
        const auto at = t0 + (attempt - 1) * 100ms;
        due = pending.takeDue(at);
        ASSERT_EQ(due.resend.size(), 1u);
        EXPECT_EQ(due.resend[0].id, id);
        EXPECT_EQ(due.resend[0].attempts, attempt);
        EXPECT_EQ(due.resend[0].frame, std::vector<uint8_t>{9});
        EXPECT_TRUE(due.expired.empty());
        // Each resend starts a full new wait, counted from the time given to takeDue.
        EXPECT_EQ(pending.nextDeadline(), at + 100ms);
    }

    // With the retries spent, the same deadline ends the request instead of sending it again, and
    // attempts stays at 3.
    due = pending.takeDue(t0 + 300ms);
    EXPECT_TRUE(due.resend.empty());
    ASSERT_EQ(due.expired.size(), 1u);
    EXPECT_EQ(due.expired[0].attempts, 3);
    EXPECT_FALSE(pending.contains(id));
    // With no request left there is no deadline at all, so a caller has to test the result before
    // using it.
    EXPECT_FALSE(pending.nextDeadline());
    EXPECT_TRUE(pending.empty());
}

// With no retries the first send is the only one: the request goes straight to expired at 50ms,
// with attempts still 1.
TEST(PendingRequests, WithoutRetriesARequestEndsAtItsFirstDeadline) {
    PendingRequests pending(RequestTiming{50ms, 0});
    const auto t0 = Clock::now();
    pending.add(RequestKind::ReadNet, kA, {}, t0);
    const auto due = pending.takeDue(t0 + 50ms);
    EXPECT_TRUE(due.resend.empty());
    ASSERT_EQ(due.expired.size(), 1u);
    EXPECT_EQ(due.expired[0].attempts, 1);
}

} // namespace
} // namespace velqor::exchange
