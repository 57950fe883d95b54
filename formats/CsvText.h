#pragma once
// CSV for a spreadsheet, as every file the tools export writes it: UTF-8 with
// a byte order mark (so spreadsheets read the names right), lines ending in
// CR LF, and each field made harmless first.

#include <span>
#include <string>
#include <string_view>

namespace velqor::formats {

// The byte order mark a CSV file starts with.
inline constexpr std::string_view CSV_BOM = "\xEF\xBB\xBF";

// One field: a text a spreadsheet would take for a formula (a leading = + - @ or
// their full-width forms, also after blanks; a leading TAB, CR or LF; not a
// plain negative number such as -0.5) gets a ' in front; other control
// characters show as U+FFFD; a field holding a comma, a quote or a line break
// is quoted.
std::string CsvField(std::string_view text);

// The fields joined by commas, ending with CR LF.
std::string CsvLine(std::span<const std::string> fields);

} // namespace velqor::formats
