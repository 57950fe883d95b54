// The bytes of a read and the judgement of every kind of answer, as a table.

#include "ReadFrames.h"

#include <gtest/gtest.h>

#include <vector>

namespace velqor::modbus {
namespace {

// Leaves the function at its default, which the tests below rely on being ReadHolding (code 3),
// and the time-out at a default that ValidRequest() accepts.
CheckRequest Holding(uint8_t unit, uint16_t address, uint16_t count) {
    CheckRequest request;
    request.host = "127.0.0.1";
    request.unit = unit;
    request.address = address;
    request.count = count;
    return request;
}

TEST(ReadFramesTest, ARequestIsTheMbapHeaderAndTheReadPdu) {
    CheckRequest request = Holding(7, 0x0102, 3);
    // All fields are big-endian: transaction 0xABCD, protocol 0, length 6, unit 7, function 3,
    // address 0x0102, count 3. The length counts what follows it: one byte of unit and five of
    // PDU.
    EXPECT_EQ(EncodeReadRequest(0xABCD, request),
              (std::vector<uint8_t>{0xAB, 0xCD, 0, 0, 0, 6, 7, 3, 0x01, 0x02, 0, 3}));
    // Only the function byte changes, from 3 to 4; the layout is the same for both kinds of read.
    request.function = Function::ReadInput;
    EXPECT_EQ(EncodeReadRequest(1, request),
              (std::vector<uint8_t>{0, 1, 0, 0, 0, 6, 7, 4, 0x01, 0x02, 0, 3}));
}

TEST(ReadFramesTest, TheLengthFieldGivesTheAduSizeOnlyWhenAnAnswerCanHaveIt) {
    // The size is the length field plus the six bytes up to and including that field: 6 + 5 = 11.
    // The seven header bytes are enough to know how many bytes to wait for.
    EXPECT_EQ(AduSize(std::vector<uint8_t>{0, 1, 0, 0, 0, 5, 7}), 11u);
    // The least length, 2, is a unit and a function byte; the most, 254, is a unit and the largest
    // PDU of 253 bytes, which gives 260.
    EXPECT_EQ(AduSize(std::vector<uint8_t>{0, 1, 0, 0, 0, 2, 7}), 8u);
    EXPECT_EQ(AduSize(std::vector<uint8_t>{0, 1, 0, 0, 0, 254, 7}), 260u);
    // A length of 1 leaves no room for a function code, and 255 is one more than the largest PDU
    // allows.
    EXPECT_EQ(AduSize(std::vector<uint8_t>{0, 1, 0, 0, 0, 1, 7}), std::nullopt);
    EXPECT_EQ(AduSize(std::vector<uint8_t>{0, 1, 0, 0, 0, 255, 7}), std::nullopt);
    // Both bytes of the length count: the high one must not be ignored.
    EXPECT_EQ(AduSize(std::vector<uint8_t>{0, 1, 0, 0, 0xFF, 0xFF, 7}), std::nullopt);
    EXPECT_EQ(AduSize(std::vector<uint8_t>{0, 1, 0, 0}), std::nullopt); // too short to tell
}

// One row of the table: a request, the bytes that came back and the judgement expected. The
// defaults let a row for a good answer stop after its values.
struct AnswerCase {
    const char* what;
    CheckRequest request;
    std::vector<uint8_t> adu;
    CheckEnding ending;
    WrongField wrong = WrongField::None;
    // Expected to be empty for every ending other than Answers, so a rejected answer must not
    // leave registers behind.
    std::vector<uint16_t> values = {};
    // The code is reported only with the ending Exception; a wrong answer leaves it at 0.
    uint8_t exception = 0;
    // Unit and function as they stood in the answer, even when they are what was wrong. The
    // function keeps its exception bit, as in 0x83, and is 0 when the answer ended before it. Both
    // are compared only for WrongAnswer.
    uint8_t gotUnit = 0;
    uint8_t gotFunction = 0;
};

TEST(ReadFramesTest, EachAnswerIsJudgedByTheFirstFieldThatDoesNotFit) {
    // Appears in the rows as the leading bytes 0x12, 0x34.
    constexpr uint16_t tx = 0x1234;
    const CheckRequest one = Holding(1, 0, 1);
    // Two registers make a byte count of 4 and, with unit, function and the count itself, a length
    // of 7.
    const CheckRequest two = Holding(9, 10, 2);
    CheckRequest input = one;
    input.function = Function::ReadInput;
    // To add a row, count the length from the unit onwards: one register gives 5 (unit, function,
    // byte count, two data bytes), an exception 3 (unit, function with 0x80 set, code). Keep the
    // length right unless it is what the row tests, or the row may fail for another reason than
    // the one it names. The rows on byte counts have a right length and break only what comes
    // after it.
    const std::vector<AnswerCase> cases = {
        {"one register",
         one,
         {0x12, 0x34, 0, 0, 0, 5, 1, 3, 2, 0x00, 0xEB},
         CheckEnding::Answers,
         WrongField::None,
         {235}},
        {"two registers",
         two,
         {0x12, 0x34, 0, 0, 0, 7, 9, 3, 4, 0xFF, 0xF6, 0x01, 0xC2},
         CheckEnding::Answers,
         WrongField::None,
         {0xFFF6, 450}},
        {"input register",
         input,
         {0x12, 0x34, 0, 0, 0, 5, 1, 4, 2, 0x00, 0x07},
         CheckEnding::Answers,
         WrongField::None,
         {7}},
        {"exception",
         one,
         {0x12, 0x34, 0, 0, 0, 3, 1, 0x83, 2},
         CheckEnding::Exception,
         WrongField::None,
         {},
         2},
        {"exception code no standard names",
         one,
         {0x12, 0x34, 0, 0, 0, 3, 1, 0x83, 0x42},
         CheckEnding::Exception,
         WrongField::None,
         {},
         0x42},
        {"exception code 0, which is none",
         one,
         {0x12, 0x34, 0, 0, 0, 3, 1, 0x83, 0},
         CheckEnding::WrongAnswer,
         WrongField::Exception,
         {},
         0,
         1,
         0x83},
        {"another transaction",
         one,
         {0x12, 0x35, 0, 0, 0, 5, 1, 3, 2, 0, 1},
         CheckEnding::WrongAnswer,
         WrongField::Transaction,
         {},
         0,
         1,
         3},
        {"another protocol",
         one,
         {0x12, 0x34, 0, 1, 0, 5, 1, 3, 2, 0, 1},
         CheckEnding::WrongAnswer,
         WrongField::Protocol,
         {},
         0,
         1,
         3},
        {"another unit id",
         one,
         {0x12, 0x34, 0, 0, 0, 5, 2, 3, 2, 0, 1},
         CheckEnding::WrongAnswer,
         WrongField::Unit,
         {},
         0,
         2,
         3},
        {"another function",
         one,
         {0x12, 0x34, 0, 0, 0, 5, 1, 4, 2, 0, 1},
         CheckEnding::WrongAnswer,
         WrongField::Function,
         {},
         0,
         1,
         4},
        {"an exception for another function",
         one,
         {0x12, 0x34, 0, 0, 0, 3, 1, 0x84, 1},
         CheckEnding::WrongAnswer,
         WrongField::Function,
         {},
         0,
         1,
         0x84},
        {"length field short of the bytes",
         one,
         {0x12, 0x34, 0, 0, 0, 4, 1, 3, 2, 0, 1},
         CheckEnding::WrongAnswer,
         WrongField::Length,
         {},
         0,
         1,
         3},
        {"byte count of another count",
         one,
         {0x12, 0x34, 0, 0, 0, 7, 1, 3, 4, 0, 1, 0, 2},
         CheckEnding::WrongAnswer,
         WrongField::Length,
         {},
         0,
         1,
         3},
        {"byte count past the bytes",
         one,
         {0x12, 0x34, 0, 0, 0, 4, 1, 3, 2, 0},
         CheckEnding::WrongAnswer,
         WrongField::Length,
         {},
         0,
         1,
         3},
        {"exception without its code",
         one,
         {0x12, 0x34, 0, 0, 0, 2, 1, 0x83},
         CheckEnding::WrongAnswer,
         WrongField::Length,
         {},
         0,
         1,
         0x83},
        {"exception with a byte too many",
         one,
         {0x12, 0x34, 0, 0, 0, 4, 1, 0x83, 2, 0},
         CheckEnding::WrongAnswer,
         WrongField::Length,
         {},
         0,
         1,
         0x83},
        {"header alone",
         one,
         {0x12, 0x34, 0, 0, 0, 1, 1},
         CheckEnding::WrongAnswer,
         WrongField::Length,
         {},
         0,
         1,
         0},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Guard bytes after the answer: nothing past the span is read.
        std::vector<uint8_t> guarded = c.adu;
        // Makes an overrun show up as a wrong result. In "byte count past the bytes" one data byte
        // is missing; reading on would take 0xEE for it and give the value 0x00EE instead of a
        // wrong length.
        guarded.insert(guarded.end(), {0xEE, 0xEE, 0xEE, 0xEE});
        // The span ends where the answer does, so its size is the only thing that tells the judge
        // where to stop.
        const CheckResult result =
            JudgeAnswer(std::span(guarded).first(c.adu.size()), tx, c.request);
        EXPECT_EQ(result.ending, c.ending);
        EXPECT_EQ(result.wrong, c.wrong);
        EXPECT_EQ(result.values, c.values);
        EXPECT_EQ(result.exception, c.exception);
        // An exception also counts as an answer: the module was reached and replied in proper
        // form, though without values.
        EXPECT_FALSE(result.answers() !=
                     (c.ending == CheckEnding::Answers || c.ending == CheckEnding::Exception));
        // Rows with other endings leave the two fields at 0, which need not be what the result
        // holds.
        if (c.ending == CheckEnding::WrongAnswer) {
            EXPECT_EQ(result.gotUnit, c.gotUnit);
            EXPECT_EQ(result.gotFunction, c.gotFunction);
        }
    }
}

TEST(ReadFramesTest, ARequestThatCannotBeSentIsInvalid) {
    // Valid as it stands, which is checked first; otherwise the changes below could be refused for
    // a reason they do not test.
    CheckRequest request = Holding(1, 0, 1);
    EXPECT_TRUE(ValidRequest(request));
    // Each change spoils one thing: a host that is a name, an octet above 255, a count of none or
    // one too many, a range past the last register, no time to wait. 65500 + 37 = 65537 goes one
    // beyond the 65536 registers there are; a count of 36 would just fit.
    for (auto change : std::vector<void (*)(CheckRequest&)>{
             [](CheckRequest& r) { r.host = "localhost"; },
             [](CheckRequest& r) { r.host = "10.0.0.256"; },
             [](CheckRequest& r) { r.count = 0; },
             [](CheckRequest& r) { r.count = MAX_READ_COUNT + 1; },
             [](CheckRequest& r) { r.address = 65500, r.count = 37; },
             [](CheckRequest& r) { r.timeout = std::chrono::milliseconds(0); },
         }) {
        // A fresh copy each time, so the faults do not add up.
        CheckRequest bad = request;
        change(bad);
        EXPECT_FALSE(ValidRequest(bad));
        // The check itself must refuse the request too, and not rely on its caller having asked
        // ValidRequest().
        EXPECT_EQ(CheckModbus(bad).ending, CheckEnding::Invalid);
    }
    // Address 65535 with a count of 1 ends exactly at 65536, so the bound must include this case.
    request.address = 65535;
    EXPECT_TRUE(ValidRequest(request)); // the last register
}

} // namespace
} // namespace velqor::modbus
