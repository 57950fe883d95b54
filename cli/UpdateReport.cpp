/*
 * Words the outcome of an update for the user: whether anything was written, and whether the
 * acknowledgement was lost on the way.
 */
#include "UpdateReport.h"

#include "TerminalText.h"

namespace velqor::cli {

std::string WrittenText(const ops::UpdateResult& result) {
    if (result.acknowledgementLost)
        return "written (the acknowledgement was lost; the read-back shows the new values)";
    return "written";
}

std::string UpdateConfirmation(const std::string& what, const Mac& mac,
                               const ops::UpdateResult& result) {
    // Tested first because WrittenText assumes that a write took place.
    if (!result.written)
        return "nothing to change: " + MacDashedText(mac) + " already holds these " + what +
               "; nothing written";
    return what + " " + WrittenText(result);
}

std::string ValueText(const Json& value) {
    // Taking the string itself avoids the quotes and JSON escapes that dump() would add before
    // TerminalSafe does its own escaping.
    return TerminalSafe(value.is_string() ? value.get<std::string>() : value.dump());
}

} // namespace velqor::cli
