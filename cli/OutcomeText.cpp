#include "OutcomeText.h"

#include "ModuleLink.h"

#include "CheckResultJson.h"
#include "ModbusCheckOp.h"
#include "Sockets.h"
#include "TerminalText.h"

#include "TextParsers.h"
#include "ValueChecks.h"

#include <cstdio>
#include <cstring>
#include <iostream>

namespace velqor::cli {

namespace {

using ops::Failure;
using ops::Step;

// An empty list gives an empty text, and the comma goes in only once something stands before it:
// "gateway" and "staticIp" give "gateway, staticIp".
std::string Joined(const std::vector<std::string>& fields) {
    std::string text;
    for (const std::string& field : fields)
        text += (text.empty() ? "" : ", ") + field;
    return text;
}

// Only Step::Write maps to a write request. A read-back therefore counts as a read, and its
// messages name the read request.
exchange::RequestKind KindOf(ops::Part part, Step step) {
    const bool write = step == Step::Write;
    if (part == ops::Part::Net)
        return write ? exchange::RequestKind::WriteNet : exchange::RequestKind::ReadNet;
    return write ? exchange::RequestKind::WriteDeviceParams
                 : exchange::RequestKind::ReadDeviceParams;
}

std::string PartName(ops::Part part) {
    return part == ops::Part::Net ? "network parameter" : "device parameter";
}

// What answers that disagree stop, at each step of an update.
std::string DisagreementConsequence(const ops::Outcome& outcome, const OutcomeFacts& facts) {
    // For a check the step does not matter: whichever request met the disagreement, the result is
    // that the module was not checked.
    if (facts.job == OutcomeFacts::Job::Check)
        return "; not checked";
    // A read, a reset or a MAC change gets no consequence, so the message ends with the
    // explanation of the disagreement.
    if (facts.job != OutcomeFacts::Job::Update)
        return "";
    switch (outcome.step) {
    case Step::Read:
        // At this step no write has gone out yet, so the message can state firmly that the module
        // is unchanged. A dry run gets the conditional wording because it would not have written
        // in either case.
        return std::string("; ") + (facts.dryRun ? "it would not be written" : "nothing written") +
               " (--force takes the first answer)";
    case Step::Write:
        // The write request has already been sent here, so answers that disagree leave its effect
        // open.
        return "; whether it was taken cannot be told (--force goes on to the read-back)";
    default:
        return "; the write cannot be confirmed";
    }
}

// "the answers to the network parameter read of 02-00-00-00-00-01 disagree (they
// differ in gateway): another device may be answering for it, or two modules
// share its MAC".
std::string DisagreementText(const ops::Outcome& outcome, const OutcomeFacts& facts) {
    if (outcome.step == Step::Search)
        return "the answers to the search for " + MacDashedText(facts.mac) +
               " disagree (they come from two addresses): two modules share its MAC";
    return "the answers to " + Describe(KindOf(facts.part, outcome.step), facts.mac) + " disagree" +
           (outcome.fields.empty() ? "" : " (they differ in " + Joined(outcome.fields) + ")") +
           ": another device may be answering for it, or two modules share its MAC";
}

// The leading space belongs to the result, so callers can append it without a test: a module
// without an entry adds nothing at all.
std::string At(const std::optional<DeviceEntry>& module) {
    return module ? " at " + module->addressText : std::string();
}

} // namespace

std::string CheckReadFailureText(const ops::ModbusCheckResult& result, const Mac& mac,
                                 int attempts) {
    OutcomeFacts facts;
    facts.job = OutcomeFacts::Job::Check;
    facts.part = result.readPart;
    facts.mac = mac;
    facts.attempts = attempts;
    return OutcomeError(result.read, facts).text();
}

// Used when the disagreement was passed over rather than fatal, which is why it names the choice
// made and not a consequence.
std::string TookFirstText(const ops::Outcome& passedOver, const OutcomeFacts& facts) {
    return DisagreementText(passedOver, facts) + "; --force took the first answer";
}

CliError OutcomeError(const ops::Outcome& outcome, const OutcomeFacts& facts) {
    const std::string mac = MacDashedText(facts.mac);
    const std::string newMac = MacDashedText(facts.newMac);
    const std::string part = PartName(facts.part);
    switch (outcome.failure) {
    case Failure::None:
        break;
    case Failure::NoReply:
        if (facts.job == OutcomeFacts::Job::Reset)
            return {EXIT_NO_REPLY,
                    "reset sent, but could not be confirmed: " + mac + " did not answer a search"};
        if (facts.job == OutcomeFacts::Job::SetMac)
            return {EXIT_NO_REPLY, "MAC write sent, but could not be confirmed: neither " + mac +
                                       " nor " + newMac + " answered a search"};
        if (outcome.step == Step::ReadBack && facts.acknowledgementLost)
            return {EXIT_NO_REPLY, "the " + part + " write of " + mac +
                                       " got no acknowledgement and the read-back no reply: it "
                                       "may or may not have been taken"};
        // An acknowledgement alone confirms nothing: another host may have sent it.
        if (outcome.step == Step::ReadBack)
            return {EXIT_NO_REPLY, "the " + part + " write of " + mac +
                                       " was acknowledged but the read-back got no reply: it "
                                       "is not confirmed"};
        return {EXIT_NO_REPLY,
                "no reply to " + Describe(KindOf(facts.part, outcome.step), facts.mac) + " after " +
                    Counted(static_cast<size_t>(facts.attempts), "attempt", "attempts")};
    case Failure::SharedMac:
        return {EXIT_REFUSED,
                DisagreementText(outcome, facts) + DisagreementConsequence(outcome, facts)};
    case Failure::Refused:
        return {EXIT_REFUSED,
                mac + " refused the " + part + "s (status " + std::to_string(outcome.status) + ")"};
    case Failure::ReadBackDiffers:
        if (facts.acknowledgementLost)
            return {EXIT_NO_REPLY, "the " + part + " write of " + mac +
                                       " got no acknowledgement and the module still holds other " +
                                       Joined(outcome.fields) + ": it was not taken"};
        return {EXIT_REFUSED, mac + " acknowledged the " + part + " write but reads back other " +
                                  Joined(outcome.fields)};
    case Failure::PartialParams:
        return {EXIT_NO_REPLY, mac + " did not report " + Joined(outcome.fields) +
                                   (facts.job == OutcomeFacts::Job::Check    ? "; not checked"
                                    : facts.job != OutcomeFacts::Job::Update ? ""
                                    : facts.dryRun ? "; it would not be written"
                                                   : "; nothing written")};
    case Failure::OldMacAnswers:
        return {EXIT_REFUSED, "the module still answers as " + mac};
    case Failure::NewMacTaken:
        return {EXIT_REFUSED, newMac + " already answers a search" + At(outcome.other) +
                                  "; writing it would give two modules one MAC (--force writes "
                                  "it all the same)"};
    case Failure::NewMacTwice:
        return {EXIT_REFUSED, "two modules answer as " + newMac + " after the write: " + mac +
                                  " now" + At(facts.heard) + " and another module" +
                                  At(outcome.other) +
                                  "; modules that share a MAC cannot be told apart"};
    case Failure::Superseded:
        return {EXIT_NO_REPLY, "another search took over before this one ended"};
    case Failure::Stopped:
        return {EXIT_INTERRUPTED, "interrupted"};
    }
    return {EXIT_NO_REPLY, "no outcome"};
}

namespace {

// "192.168.0.1 to 192.168.0.254": the addresses a host of the finding's subnet can have.
std::string HostsText(const ops::Finding& finding) {
    const Subnet subnet = SubnetOf(finding.address, finding.mask);
    return FormatDottedQuad(subnet.firstHost) + " to " + FormatDottedQuad(subnet.lastHost);
}

std::string EdgeText(const ops::Finding& finding) {
    const Subnet subnet = SubnetOf(finding.address, finding.mask);
    return std::string(finding.address == subnet.network ? "the network" : "the broadcast") +
           " address of the subnet " + FormatDottedQuad(subnet.network) + "/" +
           FormatDottedQuad(finding.mask);
}

} // namespace

std::string FindingText(const ops::Finding& finding) {
    const std::string value = FormatDottedQuad(finding.address);
    switch (finding.rule) {
    case ops::Rule::UnusableStaticIp:
        return "staticIp: " + value +
               " cannot be a module's static IP: it takes a unicast host address, 1.0.0.0 to "
               "223.255.255.255 but not 127.x.x.x (no 0.x.x.x, loopback, multicast, reserved or "
               "broadcast address)";
    case ops::Rule::StaticIpIsSubnetEdge:
        return "staticIp: " + value + " is " + EdgeText(finding) +
               "; a module takes a host address of it, " + HostsText(finding);
    case ops::Rule::ZeroMask:
        return "subnetMask: 0.0.0.0 leaves no subnet; a mask has at least its top bit set and "
               "its ones contiguous, such as 255.255.255.0";
    case ops::Rule::NonContiguousMask:
        return "subnetMask: the mask's ones are not contiguous; they run from the top without a "
               "gap, such as 255.255.255.0";
    case ops::Rule::GatewayIsSubnetEdge:
        return "gateway: " + value + " is " + EdgeText(finding) +
               "; a gateway is a host address of it, " + HostsText(finding);
    case ops::Rule::GatewayIsStaticIp:
        return "gateway: " + value +
               " is the module's own static IP; a gateway is another host of its subnet, " +
               HostsText(finding);
    case ops::Rule::GatewayOutsideSubnet:
        return "gateway: " + value + " is outside the module's subnet";
    case ops::Rule::ModbusTcpPortZero:
        return "connections[0].localPort: 0 is no port to listen on; the Modbus-TCP entry's local "
               "port is 1 to 65535 (Modbus-TCP's own is 502)";
    case ops::Rule::StaticIpTaken:
        return "staticIp: " + value + " is the address of " +
               (finding.other ? MacDashedText(finding.other->mac) : std::string("another module"));
    case ops::Rule::TempLowerAboveUpper:
        return "tempLower: the lower limit is above tempUpper";
    case ops::Rule::HumLowerAboveUpper:
        return "humLower: the lower limit is above humUpper";
    case ops::Rule::NegativeTempHysteresis:
    case ops::Rule::NegativeHumHysteresis:
        return finding.field + ": a hysteresis cannot be negative";
    case ops::Rule::HumUpperOutOfRange:
    case ops::Rule::HumLowerOutOfRange:
        return finding.field + ": a humidity limit is from 0 to 100";
    case ops::Rule::UnknownRelayLink:
        return finding.field + ": " + std::to_string(finding.relayValue) +
               " is not one of a relay link's values (none, 1 or 2)";
    case ops::Rule::UnusableMac:
        if (finding.module == Mac{})
            return "is all zero; a module cannot be given it";
        if (finding.module == Mac{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})
            return "is the broadcast address; a module cannot be given it";
        return "is a multicast address (the first octet is odd); a module cannot be given it";
    case ops::Rule::IpTwiceInPlan:
        return "staticIp: " + value + " is planned for both " +
               (finding.other ? MacDashedText(finding.other->mac) : std::string()) + " and " +
               MacDashedText(finding.module);
    }
    return finding.field;
}

// Goes through the whole list instead of returning at the first finding, so one run shows the user
// everything that stops the write. Two refusals become "first; second; nothing written".
std::optional<CliError> StoppingFindings(const ops::Findings& findings, bool force,
                                         const std::string& where) {
    // The dot is added only when there is a place to name; an empty where leaves the field names
    // bare.
    const std::string prefix = where.empty() ? "" : where + ".";
    std::string stopping;
    for (const ops::Finding& finding : findings) {
        // Force works on questions alone. A finding of another severity is added to the error with
        // or without it, and without the hint about --force.
        const bool asked = finding.severity() == ops::Severity::Ask;
        if (asked && force) {
            std::cerr << "velqorctl: warning: " << prefix << FindingText(finding)
                      << " (written all the same: --force)\n";
            continue;
        }
        stopping += (stopping.empty() ? "" : "; ") + prefix + FindingText(finding) +
                    (asked ? " (--force writes it all the same)" : "");
    }
    // Empty when there were no findings, or when force turned them all into warnings.
    if (stopping.empty())
        return std::nullopt;
    return CliError(EXIT_BAD_VALUE, stopping + "; nothing written");
}

namespace {

// Precision drops as the time grows: 1300 microseconds give "1.30 ms", 235400 give "235 ms" and
// 12340000 give "12.3 s". The count is in microseconds, hence the divisors 1000 and 1e6.
std::string Took(std::chrono::microseconds took) {
    char text[32];
    if (took < std::chrono::milliseconds(10))
        std::snprintf(text, sizeof text, "%.2f ms", static_cast<double>(took.count()) / 1000.0);
    else if (took < std::chrono::seconds(10))
        std::snprintf(text, sizeof text, "%.0f ms", static_cast<double>(took.count()) / 1000.0);
    else
        std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(took.count()) / 1e6);
    return text;
}

// Expects at least one value, since the last register is worked out as address + count - 1. Three
// values from address 100 read "holding registers 100-102 = 1 2 3".
std::string Registers(const modbus::CheckRequest& request, const std::vector<uint16_t>& values) {
    std::string text =
        request.function == modbus::Function::ReadInput ? "input register" : "holding register";
    // A single value gets the singular form without a range: "holding register 0 = 235".
    if (values.size() == 1)
        return text + " " + std::to_string(request.address) + " = " + std::to_string(values[0]);
    text += "s " + std::to_string(request.address) + "-" +
            std::to_string(request.address + values.size() - 1) + " =";
    for (const uint16_t value : values)
        text += " " + std::to_string(value);
    return text;
}

std::string Reason(int error) {
    return error != 0 ? net::SocketErrorText(error) : std::string("no reason given");
}

std::string WrongText(const modbus::CheckResult& result, const modbus::CheckRequest* request) {
    using modbus::WrongField;
    switch (result.wrong) {
    case WrongField::Transaction:
        return "an answer to another transaction (" + std::to_string(result.gotTransaction) + ")";
    case WrongField::Protocol:
        return "an answer that is not Modbus (protocol id other than 0)";
    case WrongField::Unit:
        return "unit id " + std::to_string(result.gotUnit) + " answered" +
               (request ? " instead of " + std::to_string(request->unit) : std::string());
    case WrongField::Function:
        return "function " + std::to_string(result.gotFunction) + " answered" +
               (request ? " instead of " + std::to_string(static_cast<int>(request->function))
                        : std::string());
    case WrongField::Length:
        return "an answer whose length does not fit the request";
    case WrongField::Exception:
        return "an exception response with code 0, which is no Modbus exception";
    case WrongField::None:
        break;
    }
    return "an answer that does not fit the request";
}

std::string NotTriedText(const ops::NotTried& notTried) {
    using Reason = ops::NotTried::Reason;
    switch (notTried.reason) {
    case Reason::ClientMode:
        return "not checked: its work mode is TCP client, so it listens on nothing";
    case Reason::NoAddress:
        return "not checked: it uses DHCP and its current address is not known";
    case Reason::UnusableAddress:
        return "not checked: the module's address " + FormatDottedQuad(notTried.address) +
               " is not one a module can have (0.x.x.x, 127.x.x.x, 224.0.0.0 and up): what "
               "answers there is this computer, or nothing";
    }
    return "not checked";
}

} // namespace

std::string ExceptionName(uint8_t code) {
    return formats::ExceptionName(code);
}

std::string CheckText(const ops::CheckOutcome& outcome, const modbus::CheckRequest* request) {
    if (const ops::NotTried* notTried = outcome.notTried())
        return NotTriedText(*notTried);
    const modbus::CheckResult& result = *outcome.made();
    using modbus::CheckEnding;
    const std::string took = Took(result.took);
    switch (result.ending) {
    case CheckEnding::Answers:
        return "answers in " + took + (request ? ": " + Registers(*request, result.values) : "");
    case CheckEnding::Exception:
        return "answers with an exception in " + took + ": " + ExceptionName(result.exception) +
               " (" + std::to_string(result.exception) + ")";
    case CheckEnding::Refused:
        return "refused in " + took + ": nothing listens at " +
               (request ? "port " + std::to_string(request->port) : std::string("the port"));
    case CheckEnding::NoAnswer:
        return "no answer: connected, but no whole answer came in " + took;
    case CheckEnding::ConnectFailed:
        return "connection failed after " + took + ": " + Reason(result.error);
    case CheckEnding::Closed:
        return "the server closed the connection without answering, after " + took +
               (result.error != 0 ? ": " + Reason(result.error) : std::string());
    case CheckEnding::WrongAnswer:
        return "wrong answer in " + took + ": " + WrongText(result, request);
    case CheckEnding::Invalid:
        return "not checked: the request cannot be sent";
    }
    return "no outcome";
}

} // namespace velqor::cli
