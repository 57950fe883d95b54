#pragma once
// Words for a terminal: text from modules and files made safe to print, and
// counts with their plural.

#include <cstddef>
#include <string>
#include <string_view>

namespace velqor {

// The text with everything a terminal would act on shown as an escape instead:
// C0 controls and DEL (\n, \r, \t, \x1b, ...), C1 controls and the characters
// that reorder or break lines (\u0085, \u202e, ...), and bytes that are not
// UTF-8 (\xff). A backslash is doubled so that an escape cannot be faked.
// Printable text, Chinese included, is kept as it is.
std::string TerminalSafe(std::string_view text);

// Whether a name can stand inside a command line the user copies: it is
// printed as it is (TerminalSafe leaves it alone), so what is pasted is the name.
bool Pasteable(std::string_view name);

// "1 attempt", "3 attempts".
std::string Counted(size_t count, std::string_view one, std::string_view many);

} // namespace velqor
