#include "WindowsCommandLine.h"

namespace velqor::diagnose {

namespace {

bool NeedsQuotes(const std::string& arg) {
    return arg.empty() || arg.find_first_of(" \t\n\v\"") != std::string::npos;
}

// Backslashes are literal except before a quote: there each one is doubled,
// and the quote itself escaped; before the closing quote they are doubled.
std::string Quoted(const std::string& arg) {
    if (!NeedsQuotes(arg))
        return arg;
    std::string out = "\"";
    size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

} // namespace

std::optional<std::string> WindowsCommandLine(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty() || argv[0].find('"') != std::string::npos)
        return std::nullopt;
    // The program's name is read up to the next quote, with no escapes.
    std::string line = "\"" + argv[0] + "\"";
    for (size_t i = 1; i < argv.size(); ++i) {
        if (argv[i].find('\0') != std::string::npos)
            return std::nullopt;
        line += ' ' + Quoted(argv[i]);
    }
    if (argv[0].find('\0') != std::string::npos)
        return std::nullopt;
    return line;
}

} // namespace velqor::diagnose
