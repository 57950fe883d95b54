// A check's result as the files write it: one schema, whichever tool asks.

#include "CheckFacts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace velqor::ops {
namespace {

using modbus::CheckEnding;
using modbus::CheckResult;
using modbus::WrongField;

// Every field is set, and the port and unit differ from each other and from the other numbers, so
// that values written under the wrong key show up. Only function and address share the value 4.
modbus::CheckRequest Request() {
    modbus::CheckRequest request;
    request.host = "192.168.0.101";
    request.port = 1502;
    request.unit = 17;
    request.function = modbus::Function::ReadInput;
    request.address = 4;
    request.count = 2;
    return request;
}

// The fixed "words" comes back under the key "text" in every expected object, whatever the ending.
formats::Json JsonOf(const std::optional<modbus::CheckRequest>& request,
                     const CheckOutcome& result) {
    formats::Json json = formats::Json::object();
    formats::AddCheckJson(json, CheckFactsOf(request, result, "words"));
    return json;
}

// Builds one result for each of four endings and one check that was not tried, then compares the
// whole JSON object. A key too many fails the test just as a missing one does.
TEST(CheckFacts, EachEndingCarriesTheKeysItNeedsAndNoOthers) {
    CheckResult answers;
    answers.ending = CheckEnding::Answers;
    // Durations are given in microseconds and written as milliseconds: 1234 becomes 1.234 under
    // "ms".
    answers.took = std::chrono::microseconds(1234);
    answers.values = {215, 480};
    CheckResult exception;
    // An exception still counts as "answers": true, because the module did reply; the outcome key
    // tells it from a normal answer.
    exception.ending = CheckEnding::Exception;
    exception.took = std::chrono::microseconds(900);
    exception.exception = modbus::ILLEGAL_DATA_ADDRESS;
    exception.values = {1}; // left over: not the module's answer
    CheckResult refused;
    refused.ending = CheckEnding::Refused;
    refused.took = std::chrono::microseconds(50);
    refused.error = ECONNREFUSED;
    CheckResult wrong;
    wrong.ending = CheckEnding::WrongAnswer;
    wrong.took = std::chrono::microseconds(2000);
    // The request asks unit 17 and the answer names unit 9. The three got values are written for
    // this ending and must be absent from the others.
    wrong.wrong = WrongField::Unit;
    wrong.gotTransaction = 7;
    wrong.gotUnit = 9;
    wrong.gotFunction = 4;
    // Takes the place of a check result when nothing was sent, so its duration is written as 0.0.
    const NotTried clientMode{NotTried::Reason::ClientMode};

    // The wording belongs to the platform, so it is fetched instead of spelled out. It is copied
    // into a string because a later strerror call may overwrite the buffer.
    const std::string refusedReason = std::strerror(ECONNREFUSED);
    const struct {
        const char* what;
        // Empty when there was no request, and then the address, port, unit, function, register
        // and count keys are all left out.
        std::optional<modbus::CheckRequest> request;
        CheckOutcome result;
        formats::Json expected;
    } cases[] = {
        {"answers",
         Request(),
         answers,
         {{"answers", true},
          {"outcome", "answers"},
          {"ip", "192.168.0.101"},
          {"port", 1502},
          {"unit", 17},
          {"function", 4},
          {"register", 4},
          {"count", 2},
          {"ms", 1.234},
          {"values", {215, 480}},
          {"text", "words"}}},
        {"exception",
         Request(),
         exception,
         {{"answers", true},
          {"outcome", "exception"},
          {"ip", "192.168.0.101"},
          {"port", 1502},
          {"unit", 17},
          {"function", 4},
          {"register", 4},
          {"count", 2},
          {"ms", 0.9},
          {"exception", 2},
          {"exceptionName", "illegal data address"},
          {"text", "words"}}},
        {"refused",
         Request(),
         refused,
         {{"answers", false},
          {"outcome", "refused"},
          {"ip", "192.168.0.101"},
          {"port", 1502},
          {"unit", 17},
          {"function", 4},
          {"register", 4},
          {"count", 2},
          {"ms", 0.05},
          {"errno", ECONNREFUSED},
          {"reason", refusedReason},
          {"text", "words"}}},
        {"wrong answer",
         Request(),
         wrong,
         {{"answers", false},
          {"outcome", "wrongAnswer"},
          {"ip", "192.168.0.101"},
          {"port", 1502},
          {"unit", 17},
          {"function", 4},
          {"register", 4},
          {"count", 2},
          {"ms", 2.0},
          {"wrongField", "unit"},
          {"gotTransaction", 7},
          {"gotUnit", 9},
          {"gotFunction", 4},
          {"text", "words"}}},
        // Asked nowhere: no address, no request's keys.
        {"client mode",
         std::nullopt,
         clientMode,
         {{"answers", false}, {"outcome", "clientMode"}, {"ms", 0.0}, {"text", "words"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsonOf(c.request, c.result), c.expected) << c.what;
}

// The same sample is written twice, first as a plain exception and then while waiting. Its
// exception fields stay set throughout, so the waiting flag alone has to suppress them.
TEST(CheckFacts, ASampleWaitingOutItsBackOffNamesNoException) {
    modbus::Sample sample;
    sample.ending = CheckEnding::Exception;
    sample.exception = modbus::SERVER_DEVICE_BUSY;
    // 1500 microseconds are written as 1.5 milliseconds.
    sample.tookUs = 1500;
    formats::Json json = formats::Json::object();
    formats::AddCheckEndingJson(json, EndingFactsOf(sample));
    EXPECT_EQ(json, (formats::Json{
                        {"ms", 1.5}, {"exception", 6}, {"exceptionName", "server device busy"}}));
    sample.waiting = true;
    // A fresh object, so that exception keys from the first call cannot linger and spoil the
    // comparison.
    json = formats::Json::object();
    formats::AddCheckEndingJson(json, EndingFactsOf(sample));
    EXPECT_EQ(json, (formats::Json{{"ms", 1.5}}));
}

} // namespace
} // namespace velqor::ops
