#pragma once
// The question a change that cannot be undone asks on a terminal (reset,
// set-mac). A script is never asked: with stdin not a terminal the change goes
// on as typed.

#include <string>
#include <string_view>

namespace velqor::cli {

// "y" or "yes", in any case, blanks around it allowed.
bool AnsweredYes(std::string_view answer);

// Asks question on stderr and reads the answer from stdin, when stdin is a
// terminal and yes (--yes) was not given. Anything but a yes, and the end of
// the input, throws a CliError (exit code 1): nothing has been sent.
void AskOnTerminal(const std::string& question, bool yes);

} // namespace velqor::cli
