/*
 * Writes a check's facts as keys of a JSON object the caller supplies, leaving out optional ones
 * that do not apply so that a default zero is not read as a result. AddCheckJson() writes the
 * target and outcome and calls AddCheckEndingJson() for the timing and failure details, which can
 * also be used alone.
 */
#include "CheckResultJson.h"

#include <cstring>

namespace velqor::formats {

std::string ExceptionName(uint8_t code) {
    switch (code) {
    case 1:
        return "illegal function";
    case 2:
        return "illegal data address";
    case 3:
        return "illegal data value";
    case 4:
        return "server device failure";
    case 5:
        return "acknowledge";
    case 6:
        return "server device busy";
    case 8:
        return "memory parity error";
    case 10:
        return "gateway path unavailable";
    case 11:
        return "gateway target device failed to respond";
    default:
        // Codes without a case, such as 7 and 9, are shown by number.
        return "exception " + std::to_string(code);
    }
}

void AddCheckEndingJson(Json& object, const CheckEndingFacts& details) {
    // Divided as a double to keep the microseconds: 1234 becomes 1.234.
    object["ms"] = static_cast<double>(details.tookUs) / 1000.0;
    if (details.exception) {
        object["exception"] = *details.exception;
        object["exceptionName"] = ExceptionName(*details.exception);
    }
    if (details.error != 0) {
        object["errno"] = details.error;
        object["reason"] = std::strerror(details.error);
    }
    if (!details.wrongField.empty()) {
        object["wrongField"] = details.wrongField;
        object["gotTransaction"] = details.gotTransaction;
        object["gotUnit"] = details.gotUnit;
        object["gotFunction"] = details.gotFunction;
    }
}

void AddCheckJson(Json& object, const CheckFacts& check) {
    object["answers"] = check.answers;
    object["outcome"] = check.ending;
    if (!check.host.empty()) {
        object["ip"] = check.host;
        object["port"] = check.port;
        object["unit"] = check.unit;
        object["function"] = check.function;
        object["register"] = check.address;
        object["count"] = check.count;
    }
    AddCheckEndingJson(object, check.details);
    // Depends on the outcome word, not on the answers flag, which an exception can set too.
    if (check.ending == "answers")
        object["values"] = check.values;
    object["text"] = check.text;
}

} // namespace velqor::formats
