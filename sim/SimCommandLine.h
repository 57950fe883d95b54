#pragma once
// The simulator's command line.

#include "SimOptions.h"

#include <optional>
#include <ostream>

namespace velqor::sim {

inline constexpr int EXIT_BAD_OPTIONS = 2;

// Fills options from the arguments. Empty to go on; otherwise the process's exit
// code: 0 after --help (printed to out), EXIT_BAD_OPTIONS after a bad option
// (the reason printed to err).
[[nodiscard]] std::optional<int> ParseSimCommandLine(int argc, const char* const* argv,
                                                     SimOptions& options, std::ostream& out,
                                                     std::ostream& err);

} // namespace velqor::sim
