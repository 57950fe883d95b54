#pragma once
// A Modbus-TCP check's result in the one JSON schema every tool writes:
// velqorctl modbus-check --json (one object per module), watch --json (the
// ending of each sample) and the commissioning report ("modbusCheck").
// docs/cli.md describes the keys. Facts only, named as the files name them;
// ops/ turns a check's result into them (CheckFactsOf).

#include "JsonDocument.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velqor::formats {

// How a check ended beyond its outcome: what a sample of watch carries too.
struct CheckEndingFacts {
    int64_t tookUs = 0;               // "ms", to the microsecond
    std::optional<uint8_t> exception; // "exception" and "exceptionName"
    int error = 0;                    // errno: "errno" and "reason" when not 0
    std::string wrongField;           // wrongAnswer: "transaction", "unit", ...
    uint16_t gotTransaction = 0;      // wrongAnswer: what came back
    uint8_t gotUnit = 0;
    uint8_t gotFunction = 0;

    bool operator==(const CheckEndingFacts&) const = default;
};

// A whole check: where it asked, how it ended, and the front end's words.
struct CheckFacts {
    // "outcome": "answers", "exception", "refused", "noAnswer", "connectFailed",
    // "closed", "wrongAnswer", "clientMode", "noAddress", "unusableAddress",
    // "invalid"; empty when nothing was checked (the settings could not be read).
    std::string ending;
    bool answers = false; // a response, or an exception for the unit id
    std::string host;     // where it was asked; empty when it was not tried
    uint16_t port = 0;
    uint8_t unit = 0;
    uint8_t function = 3; // 3 holding registers, 4 input registers
    uint16_t address = 0; // the first register read
    uint16_t count = 1;
    std::vector<uint16_t> values; // answers
    CheckEndingFacts details;
    std::string text; // the outcome as the front end words it

    bool operator==(const CheckFacts&) const = default;
};

// "illegal data address"; "exception 12" for a code the standard does not name.
[[nodiscard]] std::string ExceptionName(uint8_t code);

// Adds the ending's keys to an object: "ms", then those of details that apply.
void AddCheckEndingJson(Json& object, const CheckEndingFacts& details);

// Adds the check's keys to an object (keys it holds already keep their place):
// "answers", "outcome", where it asked ("ip", "port", "unit", "function",
// "register", "count", when it was tried), the ending's keys, "values" for an
// answer, "text".
void AddCheckJson(Json& object, const CheckFacts& check);

} // namespace velqor::formats
