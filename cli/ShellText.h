#pragma once
// Words for a shell user: text from modules and files made safe for a terminal,
// and counts with their plural.

#include <cstddef>
#include <string>
#include <string_view>

namespace velqor::cli {

// The text with everything a terminal would act on shown as an escape instead:
// C0 controls and DEL (\n, \r, \t, \x1b, ...), C1 controls and the characters
// that reorder or break lines (\u0085, \u202e, ...), and bytes that are not
// UTF-8 (\xff). A backslash is doubled so that an escape cannot be faked.
// Printable text, Chinese included, is kept as it is.
std::string TerminalSafe(std::string_view text);

// "1 attempt", "3 attempts".
std::string Counted(size_t count, std::string_view one, std::string_view many);

} // namespace velqor::cli
