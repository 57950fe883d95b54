// Reads, device parameter writes and updates on the fake transport: what each
// ends with when the module answers, stays silent, answers twice apart, or
// when what arrives is no answer of its (another MAC, another kind, a bad frame).

#include "OpsFixture.h"

#include "PartOps.h"

#include "ModuleSide.h"
#include "ParamBlock.h"
#include "Samples.h"

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace velqor::ops {
namespace {

using namespace std::chrono_literals;
using Frames = std::vector<std::vector<uint8_t>>;

NetParamRecord Held() {
    NetParamRecord record;
    record.setIpMode(IP_MODE_STATIC);
    record.setStaticIp(0xC0A80065);
    record.setGateway(0xC0A80001);
    return record;
}

NetParamRecord Moved() {
    NetParamRecord record = Held();
    record.setStaticIp(0xC0A80066);
    return record;
}

// A module's reply to a parameter read. The list decides which parameters the reply carries, so a
// shorter one makes a partial answer from the same store.
std::vector<uint8_t> ParamsFrom(const Mac& mac, const DeviceParamStore& store,
                                const DeviceParamList& list = StandardDeviceParamList()) {
    return EncodeDeviceParamReply(mac, BuildParamReadReplyBlock(list, store));
}

// Every parameter but the Modbus address.
DeviceParamList AllButModbusAddress() {
    DeviceParamList list;
    for (const DeviceParamInfo& param : DEVICE_PARAMS)
        if (param.id != PARAM_MODBUS_ADDR) {
            // A parameter that failed to go in would be missing too, and the tests that expect
            // only modbusAddress to be missing would fail for the wrong reason.
            EXPECT_TRUE(list.append(param.id));
        }
    return list;
}

std::vector<uint8_t> BadChecksum(std::vector<uint8_t> frame) {
    // An exclusive or with a value other than zero always changes the byte. The frame must not be
    // empty.
    frame.back() ^= 0x5A;
    return frame;
}

// One read: the replies fed in and what the read must end with.
struct ReadCase {
    const char* name;
    Part part;
    Frames replies; // empty: none comes
    Ending ending;
    Failure failure;
    // Compared exactly for Part::Net only. For Part::Device a row that ends in SharedMac must name
    // at least one field, whichever it is.
    std::vector<std::string> fields;
    // The test compares with Held() or test::TypicalStore(), so a row that sets this must have one
    // of these as its first reply. When false, the values are checked only for NoReply, where they
    // must be empty.
    bool valuesOfFirst; // the values given are those of the first reply
};

// The answers are compared by what they hold and not by how many came: equal ones end as Done,
// while one that differs ends as SharedMac with the first one's values kept.
const ReadCase kReads[] = {
    {"a record",
     Part::Net,
     {EncodeReadNetReply(kA, Held())},
     Ending::Done,
     Failure::None,
     {},
     true},
    {"parameters",
     Part::Device,
     {ParamsFrom(kA, test::TypicalStore())},
     Ending::Done,
     Failure::None,
     {},
     true},
    {"silence", Part::Net, {}, Ending::NotConfirmed, Failure::NoReply, {}, false},
    {"silence on parameters", Part::Device, {}, Ending::NotConfirmed, Failure::NoReply, {}, false},
    // Two adapters on one LAN hear one answer twice: that is no disagreement.
    {"the same answer twice",
     Part::Net,
     {EncodeReadNetReply(kA, Held()), EncodeReadNetReply(kA, Held())},
     Ending::Done,
     Failure::None,
     {},
     true},
    {"records that disagree",
     Part::Net,
     {EncodeReadNetReply(kA, Held()), EncodeReadNetReply(kA, Moved())},
     Ending::Failed,
     Failure::SharedMac,
     {"staticIp"},
     true},
    {"parameters that disagree",
     Part::Device,
     {ParamsFrom(kA, test::TypicalStore()), ParamsFrom(kA, test::SentinelStore())},
     Ending::Failed,
     Failure::SharedMac,
     {},
     true},
    {"three answers, two apart from the first",
     Part::Net,
     {EncodeReadNetReply(kA, Held()), EncodeReadNetReply(kA, Moved()),
      [] {
          NetParamRecord other = Moved();
          other.setGateway(0xC0A800FE);
          return EncodeReadNetReply(kA, other);
      }()},
     Ending::Failed,
     Failure::SharedMac,
     {"staticIp", "gateway"},
     true},
    // What arrives for another MAC, of another kind or broken answers nothing.
    {"another MAC's record",
     Part::Net,
     {EncodeReadNetReply(kB, Held())},
     Ending::NotConfirmed,
     Failure::NoReply,
     {},
     false},
    {"a write acknowledgement for a read",
     Part::Device,
     {EncodeDeviceParamWriteAck(kA)},
     Ending::NotConfirmed,
     Failure::NoReply,
     {},
     false},
    {"a write result for a read",
     Part::Net,
     {EncodeWriteNetResult(kA, 1)},
     Ending::NotConfirmed,
     Failure::NoReply,
     {},
     false},
    {"a record with a bad checksum",
     Part::Net,
     {BadChecksum(EncodeReadNetReply(kA, Held()))},
     Ending::NotConfirmed,
     Failure::NoReply,
     {},
     false},
    // A forger's frame that disagrees after a bad one: the good answer stands.
    {"a bad frame, then the answer",
     Part::Net,
     {BadChecksum(EncodeReadNetReply(kA, Moved())), EncodeReadNetReply(kA, Held())},
     Ending::Done,
     Failure::None,
     {},
     false},
};

class ReadOpTest : public OpsTest {
protected:
    // An empty list cannot go to answer(): that moves the clock by 50 ms only, short of the reply
    // time-out of 100 ms, and the read would still be waiting.
    void feed(const Frames& replies) {
        if (replies.empty())
            silence();
        else
            answer(replies);
    }
};

TEST_F(ReadOpTest, EachReadEndsOnceWithWhatItsAnswersSay) {
    for (const ReadCase& c : kReads) {
        SCOPED_TRACE(c.name);
        // Counted, not just noted, so that a read that completes twice is caught.
        int ends = 0;
        Outcome outcome;
        PartValues values;
        ReadOp op(*exchange, c.part, kA, [&](const Outcome& o, const PartValues& v) {
            ++ends;
            outcome = o;
            values = v;
        });
        op.start();
        // Taken before any reply is fed in. One frame must go out, for the part and MAC asked for.
        const Frames sent = sentSince();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0], c.part == Part::Net ? EncodeReadNetRequest(kA)
                                               : EncodeDeviceParamRequest(kA, PARAM_OP_READ,
                                                                          StandardDeviceParamList(),
                                                                          DeviceParamStore{}));
        feed(c.replies);
        // Replies that answer nothing leave the read waiting after feed(), so time is run out
        // here. Such a row must then end exactly like silence.
        if (ends == 0)
            silence();
        ASSERT_EQ(ends, 1);
        EXPECT_EQ(outcome.ending, c.ending);
        EXPECT_EQ(outcome.failure, c.failure);
        EXPECT_EQ(outcome.step, Step::Read);
        if (c.part == Part::Net) {
            EXPECT_EQ(outcome.fields, c.fields);
        } else if (c.failure == Failure::SharedMac) {
            EXPECT_FALSE(outcome.fields.empty());
        }
        // After a disagreement too the values are those of the first reply, not of the last and
        // not a mixture.
        if (c.valuesOfFirst && c.part == Part::Net) {
            EXPECT_EQ(values.record, Held());
        } else if (c.valuesOfFirst) {
            EXPECT_EQ(values.store, test::TypicalStore());
            EXPECT_TRUE(values.complete());
        }
        // What was ignored must not leak into the values: the record of another MAC, for example,
        // leaves the record at its defaults.
        if (!outcome.done() && outcome.failure == Failure::NoReply) {
            EXPECT_EQ(values.record, NetParamRecord{});
            EXPECT_TRUE(values.reported.empty());
        }
        // A second longer, to show that no late completion comes. With no deadline left the
        // exchange has nothing waiting, and the next row starts clean.
        silence();
        EXPECT_EQ(ends, 1);
        EXPECT_FALSE(exchange->nextDeadline());
    }
}

TEST_F(ReadOpTest, TakingTheFirstAnswerGoesOnAndSaysWhatItPassedOver) {
    std::vector<Outcome> passedOver;
    // The default policy ends the same two answers as Failed with SharedMac, as the table above
    // has it. With takeFirst the read is Done with the first one, and the disagreement goes to
    // tookFirst.
    AnswerPolicy policy;
    policy.takeFirst = true;
    policy.tookFirst = [&](const Outcome& o) { passedOver.push_back(o); };
    std::optional<Outcome> outcome;
    PartValues values;
    ReadOp op(
        *exchange, Part::Net, kA,
        [&](const Outcome& o, const PartValues& v) {
            outcome = o;
            values = v;
        },
        policy);
    op.start();
    answer({EncodeReadNetReply(kA, Held()), EncodeReadNetReply(kA, Moved())});
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->done());
    EXPECT_EQ(values.record, Held());
    // The outcome passed over has the failure, step and fields the read would otherwise have ended
    // with.
    ASSERT_EQ(passedOver.size(), 1u);
    EXPECT_EQ(passedOver[0].failure, Failure::SharedMac);
    EXPECT_EQ(passedOver[0].step, Step::Read);
    EXPECT_EQ(passedOver[0].fields, (std::vector<std::string>{"staticIp"}));
}

TEST_F(ReadOpTest, AReadOfItsOwnSettleTimeEndsAtItsFirstAnswer) {
    AnswerPolicy policy;
    // Replaces, for this read alone, the settle time of 20 ms that the fixture gives the exchange.
    policy.readSettle = 0ms;
    std::optional<Outcome> outcome;
    ReadOp op(
        *exchange, Part::Net, kA, [&](const Outcome& o, const PartValues&) { outcome = o; },
        policy);
    op.start();
    // Fed in by hand, because answer() also moves the clock and would hide whether the read
    // waited.
    wire->receive(EncodeReadNetReply(kA, Held()));
    exchange->deliver(); // no time has passed
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->done());
}

TEST_F(ReadOpTest, AReadThatGoesAwayFirstLeavesNothingWaitingAndNeverEnds) {
    bool ended = false;
    {
        // Destroyed at the end of the block while its request still waits for a reply. It must
        // take that request back, or a late reply would reach an object that is gone.
        ReadOp op(*exchange, Part::Device, kA,
                  [&](const Outcome&, const PartValues&) { ended = true; });
        op.start();
        EXPECT_TRUE(exchange->nextDeadline());
    }
    EXPECT_FALSE(exchange->nextDeadline());
    // Both ways a read can end are tried after it is gone: the reply it waited for, then the
    // time-out.
    answer({ParamsFrom(kA, test::TypicalStore())});
    silence();
    EXPECT_FALSE(ended);
}

TEST_F(ReadOpTest, ACompletionMayDestroyItsRead) {
    std::unique_ptr<ReadOp> op;
    bool ended = false;
    op = std::make_unique<ReadOp>(*exchange, Part::Net, kA,
                                  [&](const Outcome& o, const PartValues& v) {
                                      // The handler destroys the read first and then goes on using
                                      // o, v and its own captures. So the read must not keep any
                                      // of them inside itself during the call, nor touch its
                                      // members after it.
                                      op.reset();
                                      ended = o.done() && v.record == Held();
                                  });
    op->start();
    answer({EncodeReadNetReply(kA, Held())});
    EXPECT_TRUE(ended);
    EXPECT_FALSE(op);
}

TEST_F(ReadOpTest, APartialParameterReadSaysWhatIsMissing) {
    std::optional<Outcome> outcome;
    PartValues values;
    ReadOp op(*exchange, Part::Device, kA, [&](const Outcome& o, const PartValues& v) {
        outcome = o;
        values = v;
    });
    op.start();
    // A well-formed answer that lacks one parameter.
    answer({ParamsFrom(kA, test::TypicalStore(), AllButModbusAddress())});
    ASSERT_TRUE(outcome);
    // The read itself is done; what it lacks is for whoever writes to judge.
    EXPECT_TRUE(outcome->done());
    EXPECT_FALSE(values.complete());
    EXPECT_EQ(values.missing(), (std::vector<std::string>{"modbusAddress"}));
}

// --- Device parameter writes ------------------------------------------------

struct DeviceWriteCase {
    const char* name;
    Frames acknowledgement;
    Frames readBack;
    Ending ending;
    Failure failure;
    // Checked only for rows that do not end as Done; in the others the value has no effect.
    Step step;
    // Not compared for SharedMac, where the fields depend on how the two stores differ.
    std::vector<std::string> fields;
    bool acknowledgementLost;
    // Set when the write was acknowledged but no read-back came. When neither came, only
    // acknowledgementLost is set, as in the row "nothing answers".
    bool notReadBack;
};

DeviceParamStore Wanted() {
    return test::TypicalStore();
}

// A lost acknowledgement alone never makes a write fail: with a matching read-back it is Done, and
// acknowledgementLost records what was missing. An acknowledgement alone is never enough for Done.
const DeviceWriteCase kDeviceWrites[] = {
    {"acknowledged and read back",
     {EncodeDeviceParamWriteAck(kA)},
     {ParamsFrom(kA, Wanted())},
     Ending::Done,
     Failure::None,
     Step::Read,
     {},
     false,
     false},
    {"acknowledgement lost, read back",
     {},
     {ParamsFrom(kA, Wanted())},
     Ending::Done,
     Failure::None,
     Step::Read,
     {},
     true,
     false},
    {"other values read back",
     {EncodeDeviceParamWriteAck(kA)},
     {[] {
         // One value changed against what was written, so that exactly this field is named.
         DeviceParamStore store = Wanted();
         store.humCalib = 9.5f;
         return ParamsFrom(kA, store);
     }()},
     Ending::Failed,
     Failure::ReadBackDiffers,
     Step::ReadBack,
     {"humCalibration"},
     false,
     false},
    {"not-a-number read back",
     {EncodeDeviceParamWriteAck(kA)},
     {[] {
         // Not-a-number compares as neither less nor greater than the number written, so a check
         // by tolerance or order could let it pass. It has to count as a difference.
         DeviceParamStore store = Wanted();
         store.tempCalib = std::numeric_limits<float>::quiet_NaN();
         return ParamsFrom(kA, store);
     }()},
     Ending::Failed,
     Failure::ReadBackDiffers,
     Step::ReadBack,
     {"tempCalibration"},
     false,
     false},
    // A read-back that leaves a parameter out cannot confirm it.
    {"a read-back without the Modbus address",
     {EncodeDeviceParamWriteAck(kA)},
     {ParamsFrom(kA, Wanted(), AllButModbusAddress())},
     Ending::Failed,
     Failure::ReadBackDiffers,
     Step::ReadBack,
     {"modbusAddress"},
     false,
     false},
    {"acknowledged, nothing read back",
     {EncodeDeviceParamWriteAck(kA)},
     {},
     Ending::NotConfirmed,
     Failure::NoReply,
     Step::ReadBack,
     {},
     false,
     true},
    {"nothing answers",
     {},
     {},
     Ending::NotConfirmed,
     Failure::NoReply,
     Step::ReadBack,
     {},
     true,
     false},
    {"read-backs that disagree",
     {EncodeDeviceParamWriteAck(kA)},
     {ParamsFrom(kA, Wanted()), ParamsFrom(kA, test::SentinelStore())},
     Ending::Failed,
     Failure::SharedMac,
     Step::ReadBack,
     {},
     false,
     false},
    // An old module's values sent as the answer to the write are no acknowledgement.
    {"a read reply in place of the acknowledgement",
     {ParamsFrom(kA, Wanted())},
     {ParamsFrom(kA, Wanted())},
     Ending::Done,
     Failure::None,
     Step::Read,
     {},
     true,
     false},
};

TEST_F(ReadOpTest, ADeviceWriteIsDecidedByItsReadBackOfEveryParameter) {
    for (const DeviceWriteCase& c : kDeviceWrites) {
        SCOPED_TRACE(c.name);
        std::optional<WriteResult> result;
        PartValues wanted;
        wanted.store = Wanted();
        WriteOp op(*exchange, Part::Device, kA, wanted, [&](const WriteResult& r) { result = r; });
        op.start();
        // The write must carry every parameter with its wanted value, compared as a whole frame.
        // Taking the frames also clears them for the check after the acknowledgement.
        const Frames sent = sentSince();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0], EncodeDeviceParamRequest(kA, PARAM_OP_WRITE, StandardDeviceParamList(),
                                                    Wanted()));
        // For a lost acknowledgement this runs out the time once. The read-back is sent only as
        // that wait ends, so its own time-out starts then and is not used up by the same step.
        feed(c.acknowledgement);
        // What answered nothing leaves the write to its time-out.
        if (sentSince().empty())
            silence();
        // In the rows where nothing is read back, feed() runs out the time a second time, now for
        // the read-back.
        if (!result)
            feed(c.readBack);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->outcome.ending, c.ending);
        EXPECT_EQ(result->outcome.failure, c.failure);
        if (c.ending != Ending::Done) {
            EXPECT_EQ(result->outcome.step, c.step);
        }
        if (c.failure != Failure::SharedMac) {
            EXPECT_EQ(result->outcome.fields, c.fields);
        }
        EXPECT_EQ(result->acknowledgementLost, c.acknowledgementLost);
        EXPECT_EQ(result->notReadBack, c.notReadBack);
        if (result->outcome.done()) {
            EXPECT_EQ(result->readBack.store, Wanted());
        }
        silence();
        // Drops whatever was sent, so the next row finds only its own write.
        sentSince();
    }
}

// --- Updates ----------------------------------------------------------------

TEST_F(ReadOpTest, AnUpdateWritesOnlyWhatChangesAndOnlyOverACompleteRead) {
    // The change the update makes to what it has read. raised makes the same addition to the same
    // store, so both hold exactly the same number and whole frames can be compared.
    const auto raise = [](PartValues& values) { values.store.tempUpper += 1.0f; };
    DeviceParamStore raised = test::TypicalStore();
    raised.tempUpper += 1.0f;
    struct Case {
        const char* name;
        bool dryRun;
        Frames read;
        Frames acknowledgement; // when it writes
        Frames readBack;
        Ending ending;
        Failure failure;
        Step step;
        // Whether a write goes out at all. written is narrower: it needs a read-back that confirms
        // the values, so the last row has writes true and written false.
        bool writes;
        bool written;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {"read, changed, written",
         false,
         {ParamsFrom(kA, test::TypicalStore())},
         {EncodeDeviceParamWriteAck(kA)},
         {ParamsFrom(kA, raised)},
         Ending::Done,
         Failure::None,
         Step::Read,
         true,
         true,
         {}},
        {"a dry run reads and compares",
         true,
         {ParamsFrom(kA, test::TypicalStore())},
         {},
         {},
         Ending::Done,
         Failure::None,
         Step::Read,
         false,
         false,
         {}},
        // Missing parameters would go out as values from elsewhere.
        {"a read without the Modbus address",
         false,
         {ParamsFrom(kA, test::TypicalStore(), AllButModbusAddress())},
         {},
         {},
         Ending::Failed,
         Failure::PartialParams,
         Step::Read,
         false,
         false,
         {"modbusAddress"}},
        {"no answer to the read",
         false,
         {},
         {},
         {},
         Ending::NotConfirmed,
         Failure::NoReply,
         Step::Read,
         false,
         false,
         {}},
        {"reads that disagree",
         false,
         {ParamsFrom(kA, test::TypicalStore()), ParamsFrom(kA, test::SentinelStore())},
         {},
         {},
         Ending::Failed,
         Failure::SharedMac,
         Step::Read,
         false,
         false,
         {}},
        {"the read-back holds the old value",
         false,
         {ParamsFrom(kA, test::TypicalStore())},
         {EncodeDeviceParamWriteAck(kA)},
         {ParamsFrom(kA, test::TypicalStore())},
         Ending::Failed,
         Failure::ReadBackDiffers,
         Step::ReadBack,
         true,
         false,
         {"tempUpper"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the row before may have sent.
        sentSince();
        std::optional<UpdateResult> result;
        UpdateOptions options;
        options.dryRun = c.dryRun;
        UpdateOp op(
            *exchange, Part::Device, kA, raise, [&](const UpdateResult& r) { result = r; },
            options);
        op.start();
        // The read request is thrown away, so that afterRead can hold nothing but a write.
        sentSince(); // the read
        feed(c.read);
        const Frames afterRead = sentSince();
        // A dry run, a partial read, silence and a disagreement must send nothing after the read.
        EXPECT_EQ(!afterRead.empty(), c.writes);
        if (c.writes) {
            ASSERT_EQ(afterRead.size(), 1u);
            EXPECT_EQ(afterRead[0], EncodeDeviceParamRequest(kA, PARAM_OP_WRITE,
                                                             StandardDeviceParamList(), raised));
            // The write has gone out but is not confirmed, so the update must not have reported
            // yet.
            ASSERT_FALSE(result);
            feed(c.acknowledgement);
            feed(c.readBack);
        }
        ASSERT_TRUE(result);
        EXPECT_EQ(result->outcome.ending, c.ending);
        EXPECT_EQ(result->outcome.failure, c.failure);
        EXPECT_EQ(result->outcome.step, c.step);
        if (c.failure != Failure::SharedMac) {
            EXPECT_EQ(result->outcome.fields, c.fields);
        }
        EXPECT_EQ(result->written, c.written);
        // Changes are listed once a complete read was compared. That covers the dry run, which has
        // no failure, and the last row, which fails only after its write. A partial read, silence
        // or a disagreement ends before the comparison and lists none.
        const bool compared = c.failure == Failure::None || c.writes;
        if (compared) {
            ASSERT_EQ(result->changes.size(), 1u);
            EXPECT_EQ(result->changes[0].field, "tempUpper");
        } else {
            EXPECT_TRUE(result->changes.empty());
        }
        if (c.written) {
            EXPECT_EQ(result->after.store, raised);
        }
        // Runs out anything still waiting before the next row uses the same exchange.
        silence();
    }
}

// A module's not-a-number is a value like any other: a change from it or to it
// is written and read back.
TEST_F(ReadOpTest, AChangeFromOrToNotANumberIsWritten) {
    // Not-a-number is unequal even to itself, so a plain comparison of floats would go wrong in
    // the read-back: the value asked for and the same value returned would seem to differ.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float held;
        float wanted;
    };
    const Case cases[] = {{"from not-a-number", nan, 0.5f}, {"to not-a-number", 0.5f, nan}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceParamStore held = test::TypicalStore();
        held.tempCalib = c.held;
        // Copied from held, so tempCalib is the only difference and the single change expected
        // below.
        DeviceParamStore wanted = held;
        wanted.tempCalib = c.wanted;
        std::optional<UpdateResult> result;
        UpdateOp op(
            *exchange, Part::Device, kA,
            [&](PartValues& values) { values.store.tempCalib = c.wanted; },
            [&](const UpdateResult& r) { result = r; });
        op.start();
        sentSince();
        answer({ParamsFrom(kA, held)});
        const Frames sent = sentSince();
        ASSERT_EQ(sent.size(), 1u);
        // Encoded bytes are compared here and not stores, so the result does not depend on how
        // floats with not-a-number compare.
        EXPECT_EQ(sent[0],
                  EncodeDeviceParamRequest(kA, PARAM_OP_WRITE, StandardDeviceParamList(), wanted));
        answer({EncodeDeviceParamWriteAck(kA)});
        // In the second case the module returns not-a-number as it was told to, and this must
        // count as confirmed.
        answer({ParamsFrom(kA, wanted)});
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->outcome.done());
        EXPECT_TRUE(result->written);
        ASSERT_EQ(result->changes.size(), 1u);
        EXPECT_EQ(result->changes[0].field, "tempCalibration");
        silence();
    }
}

} // namespace
} // namespace velqor::ops
