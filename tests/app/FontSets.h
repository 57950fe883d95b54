#pragma once
// Font sets a Debian machine may have, for the tests that measure texts. A set
// is chosen per process (VELQOR_TEST_FONT_SET) before the application starts:
// fontconfig then sees only that set's files, through a configuration written
// into the test's own temporary folder.

#include <optional>
#include <string>

namespace velqor::apptest {

// Sets FONTCONFIG_FILE for the set named in VELQOR_TEST_FONT_SET, if any; must
// run before the application is made. Does nothing without the variable.
void UseFontSetFromEnvironment();

// Why the chosen font set cannot be used (its files are missing), or nothing
// when it is in use or none was chosen.
std::optional<std::string> FontSetMissing();

// The chosen set's name, empty when the machine's own fonts are used.
std::string FontSetName();

// The start of the family the window's font must come out in under the chosen
// set; empty when none is in use.
std::string FontSetFamily();

} // namespace velqor::apptest
