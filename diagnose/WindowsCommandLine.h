#pragma once
// A program and its arguments as one Windows command line, quoted by the rules
// the C runtime and CommandLineToArgvW read it back with, so each argument
// arrives as it was given. No shell ever reads it.

#include <optional>
#include <string>
#include <vector>

namespace velqor::diagnose {

// argv[0] is the program's path. Nothing when a part cannot be passed: a NUL
// anywhere, or a quote in the path (which Windows names never hold).
std::optional<std::string> WindowsCommandLine(const std::vector<std::string>& argv);

} // namespace velqor::diagnose
