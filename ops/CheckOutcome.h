#pragma once
// How a module's Modbus-TCP check ended: the check made (modbus::CheckResult),
// or none, because the module's own settings leave no server to ask
// (NotTried). modbus/ only knows the checks it made; why none was made is ours.

#include "ModbusCheck.h"

#include <cstdint>
#include <string_view>
#include <variant>

namespace velqor::ops {

// Why a module's server was not tried: nothing was sent.
struct NotTried {
    enum class Reason {
        ClientMode,      // the module works as a TCP client and listens on nothing
        NoAddress,       // it uses DHCP and its current address is not known
        UnusableAddress, // its address is none a module can have: 0/8, 127/8, 224/4, 240/4
                         // (this computer or nobody would answer there)
    };
    Reason reason = Reason::ClientMode;
    uint32_t address = 0; // UnusableAddress: the address not tried

    bool operator==(const NotTried&) const = default;
};

// Either the check made or why none was.
class CheckOutcome {
public:
    // A check made that ended without an answer, as modbus::CheckResult{}.
    CheckOutcome() = default;
    CheckOutcome(modbus::CheckResult made);
    CheckOutcome(NotTried notTried);

    // The check made; null when none was.
    [[nodiscard]] const modbus::CheckResult* made() const;
    // Why none was made; null when one was.
    [[nodiscard]] const NotTried* notTried() const;
    // A server answered for the unit id: with values or with an exception.
    [[nodiscard]] bool answers() const;

    bool operator==(const CheckOutcome&) const = default;

private:
    std::variant<modbus::CheckResult, NotTried> m_outcome;
};

// The ending of a check made as the files and velqorctl name it: "answers",
// "exception", "refused", "noAnswer", "connectFailed", "closed", "wrongAnswer",
// "invalid".
[[nodiscard]] std::string_view CheckEndingKey(modbus::CheckEnding ending);
// "clientMode", "noAddress", "unusableAddress".
[[nodiscard]] std::string_view NotTriedKey(NotTried::Reason reason);
// The outcome's key: its ending's, or why it was not tried.
[[nodiscard]] std::string_view CheckOutcomeKey(const CheckOutcome& outcome);

} // namespace velqor::ops
