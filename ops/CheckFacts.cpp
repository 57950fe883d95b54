#include "CheckFacts.h"

#include <utility>

namespace velqor::ops {

std::string_view WrongFieldKey(modbus::WrongField field) {
    using modbus::WrongField;
    switch (field) {
    case WrongField::Transaction:
        return "transaction";
    case WrongField::Protocol:
        return "protocol";
    case WrongField::Unit:
        return "unit";
    case WrongField::Function:
        return "function";
    case WrongField::Length:
        return "length";
    case WrongField::Exception:
        return "exception";
    case WrongField::None:
        break;
    }
    return {};
}

formats::CheckFacts CheckFactsOf(const std::optional<modbus::CheckRequest>& request,
                                 const CheckOutcome& outcome, std::string text) {
    formats::CheckFacts facts;
    facts.ending = CheckOutcomeKey(outcome);
    facts.answers = outcome.answers();
    facts.text = std::move(text);
    if (request) {
        facts.host = request->host;
        facts.port = request->port;
        facts.unit = request->unit;
        facts.function = static_cast<uint8_t>(request->function);
        facts.address = request->address;
        facts.count = request->count;
    }
    const modbus::CheckResult* made = outcome.made();
    if (!made)
        return facts;
    const modbus::CheckResult& result = *made;
    if (result.ending == modbus::CheckEnding::Answers)
        facts.values = result.values;
    formats::CheckEndingFacts& details = facts.details;
    details.tookUs = result.took.count();
    if (result.ending == modbus::CheckEnding::Exception)
        details.exception = result.exception;
    details.error = result.error;
    if (result.ending == modbus::CheckEnding::WrongAnswer) {
        details.wrongField = WrongFieldKey(result.wrong);
        details.gotTransaction = result.gotTransaction;
        details.gotUnit = result.gotUnit;
        details.gotFunction = result.gotFunction;
    }
    return facts;
}

formats::CheckEndingFacts EndingFactsOf(const modbus::Sample& sample) {
    formats::CheckEndingFacts details;
    details.tookUs = sample.tookUs;
    if (sample.ending == modbus::CheckEnding::Exception && !sample.waiting)
        details.exception = sample.exception;
    details.error = sample.error;
    return details;
}

} // namespace velqor::ops
