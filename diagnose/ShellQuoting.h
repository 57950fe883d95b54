#pragma once
// Words for a shell user: text from modules and files made safe for a terminal,
// names quoted for the commands doctor prints, and counts with their plural.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velqor::cli {

// The text with everything a terminal would act on shown as an escape instead:
// C0 controls and DEL (\n, \r, \t, \x1b, ...), C1 controls and the characters
// that reorder or break lines (\u0085, \u202e, ...), and bytes that are not
// UTF-8 (\xff). A backslash is doubled so that an escape cannot be faked.
// Printable text, Chinese included, is kept as it is.
std::string TerminalSafe(std::string_view text);

// Whether a name can stand inside a command line the user copies: it is
// printed as it is (TerminalSafe leaves it alone), so what is pasted is the name.
bool Pasteable(std::string_view name);

// The word quoted for a POSIX shell: as it is when no shell acts on any of its
// characters, otherwise in single quotes. A quote inside is written '"'"',
// without a backslash, which TerminalSafe would double when it is printed.
std::string ShellQuoted(std::string_view word);

// Whether nft takes the name as a table's or a chain's in a command line: a
// plain identifier (a letter or '_', then letters, digits and "_-./") that is
// none of nft's own words ("ip", "table", "accept", ...). nft reads no quoted
// name there: "syntax error, unexpected quoted string". Such names need no
// quoting for the shell either.
bool NftPlainName(std::string_view name);

// The key of an interface's setting as sysctl reads it: "net.ipv4.conf." +
// name + "." + leaf, with each '.' of the name written '/' (sysctl's form for
// dotted names: net.ipv4.conf.eth0/100.rp_filter). Nothing when the name holds
// what sysctl would split on ('=', '/', blanks).
std::optional<std::string> SysctlInterfaceKey(std::string_view name, std::string_view leaf);

// "1 attempt", "3 attempts".
std::string Counted(size_t count, std::string_view one, std::string_view many);

} // namespace velqor::cli
