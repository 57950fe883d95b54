#include "CsvText.h"

#include <algorithm>

namespace velqor::formats {

namespace {

// "-0.5", "-12": a negative number is a value, not a formula, and stays one.
bool NegativeNumber(std::string_view text) {
    if (text.size() < 2 || text[0] != '-')
        return false;
    const std::string_view digits = text.substr(1);
    const size_t point = digits.find('.');
    const auto allDigits = [](std::string_view part) {
        return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (point == std::string_view::npos)
        return allDigits(digits);
    return allDigits(digits.substr(0, point)) && allDigits(digits.substr(point + 1));
}

// A spreadsheet starts a formula at = + - @, and some also at their full-width
// forms (U+FF1D, U+FF0B, U+FF0D, U+FF20), which they fold into ASCII.
bool StartsFormula(std::string_view text) {
    static constexpr std::string_view kFullWidth[] = {"\xEF\xBC\x9D", "\xEF\xBC\x8B",
                                                      "\xEF\xBC\x8D", "\xEF\xBC\xA0"};
    if (!text.empty() && std::string_view("=+-@").find(text[0]) != std::string_view::npos)
        return true;
    for (const std::string_view sign : kFullWidth)
        if (text.starts_with(sign))
            return true;
    return false;
}

} // namespace

std::string CsvField(std::string_view text) {
    std::string field;
    for (const char c : text) {
        // A terminal or a viewer would act on ESC, BEL and the like: each shows as U+FFFD.
        const bool control =
            (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') ||
            c == 0x7F;
        field += control ? std::string("\xEF\xBF\xBD") : std::string(1, c);
    }
    // What a spreadsheet reads as a formula, also after leading blanks; TAB, CR
    // and LF lead nothing a spreadsheet keeps, so they are always guarded.
    const std::string_view trimmed =
        std::string_view(field).substr(std::min(field.find_first_not_of(' '), field.size()));
    const bool breakFirst =
        !field.empty() && std::string_view("\t\r\n").find(field[0]) != std::string_view::npos;
    if (breakFirst || (StartsFormula(trimmed) && !NegativeNumber(trimmed)))
        field.insert(field.begin(), '\'');
    if (field.find_first_of(",\"\r\n") == std::string::npos)
        return field;
    std::string quoted = "\"";
    for (char c : field)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string CsvLine(std::span<const std::string> fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i)
        line += (i ? "," : "") + CsvField(fields[i]);
    return line + "\r\n";
}

} // namespace velqor::formats
