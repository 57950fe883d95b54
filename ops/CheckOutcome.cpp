#include "CheckOutcome.h"

#include <utility>

namespace velqor::ops {

CheckOutcome::CheckOutcome(modbus::CheckResult made) : m_outcome(std::move(made)) {}

CheckOutcome::CheckOutcome(NotTried notTried) : m_outcome(notTried) {}

const modbus::CheckResult* CheckOutcome::made() const {
    return std::get_if<modbus::CheckResult>(&m_outcome);
}

const NotTried* CheckOutcome::notTried() const {
    return std::get_if<NotTried>(&m_outcome);
}

bool CheckOutcome::answers() const {
    const modbus::CheckResult* result = made();
    return result && result->answers();
}

std::string_view CheckEndingKey(modbus::CheckEnding ending) {
    using modbus::CheckEnding;
    switch (ending) {
    case CheckEnding::Answers:
        return "answers";
    case CheckEnding::Exception:
        return "exception";
    case CheckEnding::Refused:
        return "refused";
    case CheckEnding::NoAnswer:
        return "noAnswer";
    case CheckEnding::ConnectFailed:
        return "connectFailed";
    case CheckEnding::Closed:
        return "closed";
    case CheckEnding::WrongAnswer:
        return "wrongAnswer";
    case CheckEnding::Invalid:
        return "invalid";
    }
    return "unknown";
}

std::string_view NotTriedKey(NotTried::Reason reason) {
    switch (reason) {
    case NotTried::Reason::ClientMode:
        return "clientMode";
    case NotTried::Reason::NoAddress:
        return "noAddress";
    case NotTried::Reason::UnusableAddress:
        return "unusableAddress";
    }
    return "unknown";
}

std::string_view CheckOutcomeKey(const CheckOutcome& outcome) {
    if (const NotTried* notTried = outcome.notTried())
        return NotTriedKey(notTried->reason);
    return CheckEndingKey(outcome.made()->ending);
}

} // namespace velqor::ops
