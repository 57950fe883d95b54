// A write's outcome comes from its read-back, whatever the acknowledgement said.

#include "OpsFixture.h"

#include "PartOps.h"

#include "ModuleSide.h"

#include <optional>
#include <string>

namespace velqor::ops {
namespace {

using Frames = std::vector<std::vector<uint8_t>>;

// Held is what the module has before the write, with gateway 10.0.0.1.
NetParamRecord Held() {
    NetParamRecord record;
    record.setGateway(0x0A000001);
    return record;
}

NetParamRecord Wanted() {
    NetParamRecord record = Held();
    record.setGateway(0x0A0000FE);
    return record;
}

// The operation gets the acknowledgement replies first and the read-back replies second. Fields
// lists the names expected in the outcome, in order.
struct WriteCase {
    const char* name;
    Frames acknowledgement; // empty: none comes
    Frames readBack;        // empty: none comes
    Ending ending;
    Failure failure;
    Step step;
    bool acknowledgementLost;
    std::vector<std::string> fields;
    uint8_t status = 0;
};

// The same old values read back give Refused at the write step after status 0, but ReadBackDiffers
// at the read-back step after status 1 or no acknowledgement: the status changes only how the
// failure is named. Two replies that contradict each other mean that two modules share the MAC.
// That fails even when one of the read-backs holds the wanted values, and contradicting
// acknowledgements end the write before its read-back.
const WriteCase kCases[] = {
    {"acknowledged and read back the same",
     {EncodeWriteNetResult(kA, 1)},
     {EncodeReadNetReply(kA, Wanted())},
     Ending::Done,
     Failure::None,
     Step::Read,
     false,
     {}},
    {"acknowledgement lost, read back the same",
     {},
     {EncodeReadNetReply(kA, Wanted())},
     Ending::Done,
     Failure::None,
     Step::Read,
     true,
     {}},
    {"status 0 and the old values read back",
     {EncodeWriteNetResult(kA, 0)},
     {EncodeReadNetReply(kA, Held())},
     Ending::Failed,
     Failure::Refused,
     Step::Write,
     false,
     {"gateway"}},
    {"status 1 (forged) and other values read back",
     {EncodeWriteNetResult(kA, 1)},
     {EncodeReadNetReply(kA, Held())},
     Ending::Failed,
     Failure::ReadBackDiffers,
     Step::ReadBack,
     false,
     {"gateway"}},
    {"acknowledgement lost and other values read back",
     {},
     {EncodeReadNetReply(kA, Held())},
     Ending::Failed,
     Failure::ReadBackDiffers,
     Step::ReadBack,
     true,
     {"gateway"}},
    {"nothing answers", {}, {}, Ending::NotConfirmed, Failure::NoReply, Step::ReadBack, true, {}},
    // An acknowledgement alone may be a forger's.
    {"acknowledged, read-back lost",
     {EncodeWriteNetResult(kA, 1)},
     {},
     Ending::NotConfirmed,
     Failure::NoReply,
     Step::ReadBack,
     false,
     {}},
    {"acknowledgements that disagree",
     {EncodeWriteNetResult(kA, 1), EncodeWriteNetResult(kA, 0)},
     {},
     Ending::Failed,
     Failure::SharedMac,
     Step::Write,
     false,
     {"status"}},
    {"read-backs that disagree",
     {EncodeWriteNetResult(kA, 1)},
     {EncodeReadNetReply(kA, Wanted()), EncodeReadNetReply(kA, Held())},
     Ending::Failed,
     Failure::SharedMac,
     Step::ReadBack,
     false,
     {"gateway"}},
};

class WriteOpTest : public OpsTest {
protected:
    // No replies means that the wait has to run out, so time moves a full second on; otherwise it
    // moves 50 ms, enough to settle but not to time out.
    void feed(const Frames& replies) {
        if (replies.empty())
            silence();
        else
            answer(replies);
    }
};

TEST_F(WriteOpTest, TheReadBackDecides) {
    for (const WriteCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::optional<WriteResult> result;
        PartValues wanted;
        wanted.record = Wanted();
        WriteOp op(*exchange, Part::Net, kA, wanted, [&](const WriteResult& r) { result = r; });
        op.start();
        feed(c.acknowledgement);
        // Acknowledgements that disagree have already ended the operation here, so there is no
        // read-back left to answer.
        if (!result)
            feed(c.readBack);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->outcome.ending, c.ending);
        EXPECT_EQ(result->outcome.failure, c.failure);
        // The step is compared for failed and unconfirmed writes only; for the rows that end in
        // Done its value isn't checked.
        if (c.ending != Ending::Done) {
            EXPECT_EQ(result->outcome.step, c.step);
        }
        EXPECT_EQ(result->outcome.fields, c.fields);
        EXPECT_EQ(result->outcome.status, c.status);
        EXPECT_EQ(result->acknowledgementLost, c.acknowledgementLost);
        silence(); // nothing left waiting for the next case
    }
}

// The change function leaves the values as they were read, so the update has to end after its
// read, done but not written, with an empty list of changes.
TEST_F(WriteOpTest, AnUpdateThatChangesNothingWritesNothing) {
    std::optional<UpdateResult> result;
    UpdateOp op(
        *exchange, Part::Net, kA, [](PartValues&) {}, [&](const UpdateResult& r) { result = r; });
    op.start();
    // Drops the read request that start() sent. What the last check finds empty is then only what
    // followed the read reply, where a write would show up.
    sentSince();
    answer({EncodeReadNetReply(kA, Held())});
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->outcome.done());
    EXPECT_FALSE(result->written);
    EXPECT_TRUE(result->changes.empty());
    EXPECT_TRUE(sentSince().empty());
}

} // namespace
} // namespace velqor::ops
