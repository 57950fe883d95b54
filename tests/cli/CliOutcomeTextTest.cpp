// velqorctl's words for endings and findings that carry facts: each says what
// happened and, for a refusal, what is allowed.

#include "OutcomeText.h"

#include "TextParsers.h"

#include <gtest/gtest.h>

#include <string>

namespace velqor::cli {
namespace {

// Compares the sentences velqorctl prints for failed reads, checks and refused addresses with
// fixed wording. The tests build result structs by hand or call ops::CheckStaticAddress, then pass
// them to the text functions, so no module or network takes part. Quad turns address literals into
// the numbers those calls take. It dereferences the parse result without testing it, so it may be
// given only well-formed dotted quads.
uint32_t Quad(const char* text) {
    return *ParseStrictDottedQuad(text);
}

TEST(CliOutcomeText, AReadThatEndsACheckSaysNotCheckedAndNothingOfWriting) {
    ops::ModbusCheckResult result;
    // The name in fields must reach the sentence; the same read outcome is worded three ways
    // below, as a check, a plain read and an update.
    result.read = ops::Outcome::Fail(ops::Failure::PartialParams, ops::Step::Read);
    result.read.fields = {"modbusAddress"};
    result.readPart = ops::Part::Device;
    const Mac mac{0x02, 0, 0, 0, 0, 0x01};
    EXPECT_EQ(CheckReadFailureText(result, mac, 2),
              "02-00-00-00-00-01 did not report modbusAddress; not checked");

    // A plain read wrote nothing either; an update says what it did not write.
    OutcomeFacts facts;
    facts.mac = mac;
    facts.part = ops::Part::Device;
    EXPECT_EQ(OutcomeError(result.read, facts).text(),
              "02-00-00-00-00-01 did not report modbusAddress");
    // Only the job changes, so the added "nothing written" comes from the job and not from the
    // outcome.
    facts.job = OutcomeFacts::Job::Update;
    EXPECT_EQ(OutcomeError(result.read, facts).text(),
              "02-00-00-00-00-01 did not report modbusAddress; nothing written");
}

TEST(CliOutcomeText, ChecksNotTriedOrAnsweredWronglyNameWhy) {
    const ops::NotTried unusable{ops::NotTried::Reason::UnusableAddress, Quad("127.0.0.1")};
    // Only the start is compared, which leaves the rest of the sentence free to change.
    EXPECT_TRUE(CheckText(unusable, nullptr)
                    .starts_with("not checked: the module's address 127.0.0.1 is not one a "
                                 "module can have"))
        << CheckText(unusable, nullptr);
    EXPECT_EQ(ops::CheckOutcomeKey(unusable), "unusableAddress");

    // No exception code is set here, so the text must print the default 0 rather than drop it as
    // if there were no code.
    modbus::CheckResult zero;
    zero.ending = modbus::CheckEnding::WrongAnswer;
    zero.wrong = modbus::WrongField::Exception;
    EXPECT_NE(CheckText(zero, nullptr).find("exception response with code 0"), std::string::npos)
        << CheckText(zero, nullptr);
}

TEST(CliOutcomeText, AddressRefusalsSayWhatIsAllowed) {
    struct Case {
        ops::Findings findings;
        std::string words;
    };
    const uint32_t slash24 = Quad("255.255.255.0");
    const Case cases[] = {
        {ops::CheckStaticAddress(Quad("192.168.0.255"), slash24, Quad("192.168.0.1")),
         "staticIp: 192.168.0.255 is the broadcast address of the subnet "
         "192.168.0.0/255.255.255.0; a module takes a host address of it, 192.168.0.1 to "
         "192.168.0.254"},
        {ops::CheckStaticAddress(Quad("192.168.0.0"), slash24, Quad("192.168.0.1")),
         "staticIp: 192.168.0.0 is the network address of the subnet"},
        {ops::CheckStaticAddress(Quad("0.1.2.3"), slash24, Quad("0.1.2.1")),
         "staticIp: 0.1.2.3 cannot be a module's static IP: it takes a unicast host address, "
         "1.0.0.0 to 223.255.255.255 but not 127.x.x.x"},
        {ops::CheckStaticAddress(Quad("192.168.0.7"), 0, Quad("10.0.0.1")),
         "subnetMask: 0.0.0.0 leaves no subnet"},
        {ops::CheckStaticAddress(Quad("192.168.0.7"), slash24, Quad("192.168.0.7")),
         "gateway: 192.168.0.7 is the module's own static IP; a gateway is another host of its "
         "subnet, 192.168.0.1 to 192.168.0.254"},
        {ops::CheckStaticAddress(Quad("192.168.0.7"), slash24, Quad("192.168.0.255")),
         "gateway: 192.168.0.255 is the broadcast address of the subnet"},
    };
    for (const Case& c : cases) {
        // Fatal, because findings[0] is read next and an empty list has no such element.
        ASSERT_EQ(c.findings.size(), 1u) << c.words;
        EXPECT_TRUE(FindingText(c.findings[0]).starts_with(c.words)) << FindingText(c.findings[0]);
    }
}

} // namespace
} // namespace velqor::cli
