#pragma once
// Failures that end a velqorctl command, with the exit code they stand for.

#include <stdexcept>
#include <string>

namespace velqor::cli {

enum ExitCode : int {
    EXIT_OK = 0,
    EXIT_NO_REPLY = 1,      // no reply in time, or not confirmed
    EXIT_SOCKET = 1,        // a socket could not be bound or sent through
    EXIT_PROBLEM_FOUND = 1, // doctor found a problem (warnings alone are no failure)
    EXIT_NOT_CONFIRMED = 1, // the question on the terminal was not answered yes; nothing sent
    EXIT_BAD_VALUE = 2,     // bad argument or value; nothing was sent
    EXIT_REFUSED = 3,       // the module answered but refused
    EXIT_OUTPUT = 4,        // the output could not be written (a full disk, a closed stdout)
    EXIT_INTERRUPTED = 130, // Ctrl-C, as a shell reports a process it ended
};

class CliError : public std::runtime_error {
public:
    CliError(ExitCode code, const std::string& message)
        : std::runtime_error(message), m_code(code), m_text(message) {}
    ExitCode code() const { return m_code; }
    // The whole message: what() ends at a zero byte that a quoted value holds.
    const std::string& text() const { return m_text; }

private:
    ExitCode m_code;
    std::string m_text;
};

inline CliError BadValue(const std::string& message) {
    return {EXIT_BAD_VALUE, message};
}

} // namespace velqor::cli
