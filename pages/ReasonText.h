#pragma once
// The window's one table from the operations' reasons (ops::Failure, ops::Rule,
// with their facts) to its texts. Pages, list and dialogs word nothing of this
// kind themselves.

#include "CheckOutcome.h"
#include "ConfirmOps.h"
#include "ModbusCheckOp.h"
#include "Outcome.h"
#include "PartOps.h"
#include "ValueRules.h"

#include "NetParamRecord.h"

#include <QString>

#include <optional>

// A value rule's finding: the refusal's line, or the question asked. The record
// gives the addresses a network question names.
QString FindingText(const velqor::ops::Finding& finding,
                    const velqor::NetParamRecord& record = velqor::NetParamRecord());

// What a typed value must be, said when one is refused: "应为 0 到 65535 的整数".
QString TypedRuleText(const velqor::ops::TypedRule& rule);

// Why an operation did not end done: "设备无应答", the fields read back, ...
// The one wording of each ops::Failure.
QString FailureReason(const velqor::ops::Outcome& outcome);

// The line that ends a read of part; nothing for a read that succeeded.
QString ReadFailedLine(velqor::ops::Part part, const velqor::ops::Outcome& outcome);
// The line that ends a write of part: done, failed with its reason, or not confirmed.
QString WriteEndedLine(velqor::ops::Part part, const velqor::ops::Outcome& outcome);

// Refuses a write or backup to a MAC two modules answer for, and says what to do.
QString SharedMacRefusal();

// The line that ends a factory reset, and a MAC write (heard: the module that
// answers with the new MAC).
QString FactoryResetLine(const velqor::ops::Outcome& outcome);
QString WriteMacLine(const velqor::ops::Outcome& outcome,
                     const std::optional<velqor::DeviceEntry>& heard);

// How a Modbus-TCP check ended, without where: "应答，3 ms，寄存器 0：235".
// request: what was checked (for the register, the time-out and the unit id).
QString ModbusEndingText(const std::optional<velqor::modbus::CheckRequest>& request,
                         const velqor::ops::CheckOutcome& outcome);
// The outcome of a module's check as one line: where it was checked and how it
// ended, or why nothing was checked (its records could not be read).
QString ModbusCheckLine(const velqor::ops::ModbusCheckResult& result);
// The same, for a cell beside the module: how it ended, or why it was not checked.
QString ModbusCheckCell(const velqor::ops::ModbusCheckResult& result);
