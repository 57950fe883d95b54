#pragma once
// Names quoted for the commands doctor prints: for a POSIX shell, for nft and
// for sysctl.

#include <optional>
#include <string>
#include <string_view>

namespace velqor::diagnose {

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

} // namespace velqor::diagnose
