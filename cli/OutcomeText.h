#pragma once
// velqorctl's one table from the operations' reasons to its words and exit
// codes: how an operation ended (ops::Outcome) and what a value rule found
// (ops::Finding), and how a Modbus-TCP check ended (ops::CheckOutcome).

#include "CliError.h"

#include "CheckOutcome.h"
#include "ModbusCheck.h"
#include "ModbusCheckOp.h"
#include "Outcome.h"
#include "PartOps.h"
#include "ValueRules.h"

#include "Mac.h"

#include <optional>
#include <string>

namespace velqor::cli {

// The job an outcome belongs to, with the facts its words need.
struct OutcomeFacts {
    enum class Job { Read, Update, Reset, SetMac, Check };
    Job job = Job::Read;
    ops::Part part = ops::Part::Net;
    Mac mac{};
    Mac newMac{};                     // SetMac
    int attempts = 1;                 // sends of each request
    bool dryRun = false;              // Update: nothing would have been written anyway
    bool acknowledgementLost = false; // Update: the write was not acknowledged
    std::optional<DeviceEntry> heard; // SetMac: the module that answers with the new MAC
};

// The failure an outcome that is not Done stands for: its exit code and line.
[[nodiscard]] CliError OutcomeError(const ops::Outcome& outcome, const OutcomeFacts& facts);

// Why a module was not checked over Modbus-TCP (result.checked() is false): the
// read that failed, worded for a check, which writes nothing.
[[nodiscard]] std::string CheckReadFailureText(const ops::ModbusCheckResult& result, const Mac& mac,
                                               int attempts);

// The warning when --force went past answers that disagree (passedOver, a
// SharedMac failure) and took the first.
[[nodiscard]] std::string TookFirstText(const ops::Outcome& passedOver, const OutcomeFacts& facts);

// "gateway: 10.0.0.1 is outside the subnet of 192.168.0.101/255.255.255.0".
[[nodiscard]] std::string FindingText(const ops::Finding& finding);

// What the value rules let through: a refusal always stops (exit 2), a question
// does unless forced, when it is told as a warning instead. where prefixes each
// line ("modules[2].net"). Empty: the values may be written.
[[nodiscard]] std::optional<CliError> StoppingFindings(const ops::Findings& findings, bool force,
                                                       const std::string& where = {});

// "illegal data address"; "exception 12" for a code the standard does not name.
[[nodiscard]] std::string ExceptionName(uint8_t code);

// How a check ended, with the time it took: "answers in 1.3 ms: holding
// register 0 = 235", "refused in 0.2 ms: nothing listens at port 502", ...
// request is what was asked (empty for a check that was not tried).
[[nodiscard]] std::string CheckText(const ops::CheckOutcome& outcome,
                                    const modbus::CheckRequest* request);

} // namespace velqor::cli
