#pragma once
// A Modbus-TCP check's result and a sample's ending as the files' facts
// (formats/CheckResultJson): the one place their keys are taken from the
// check, for modbus-check, watch and the commissioning report alike.

#include "CheckOutcome.h"

#include "CheckResultJson.h"

#include "ModbusCheck.h"
#include "SampleRing.h"

#include <optional>
#include <string>
#include <string_view>

namespace velqor::ops {

// "transaction", "protocol", "unit", "function", "length", "exception"; empty for None.
[[nodiscard]] std::string_view WrongFieldKey(modbus::WrongField field);

// request: what was asked, empty when the check was not tried. text: the
// front end's words for the outcome.
[[nodiscard]] formats::CheckFacts CheckFactsOf(const std::optional<modbus::CheckRequest>& request,
                                               const CheckOutcome& outcome, std::string text);

// A sample's ending: no exception while it waits out a back-off.
[[nodiscard]] formats::CheckEndingFacts EndingFactsOf(const modbus::Sample& sample);

} // namespace velqor::ops
