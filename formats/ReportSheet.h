#pragma once
// What a commissioning report's PDF shows, taken from the report or from its
// JSON document: the PDF can be drawn by a program of its own that is handed
// the document (velqorctl's velqor-report-pdf), and shows the same as when it
// is drawn from the report itself (the window).

#include "CommissioningReport.h"
#include "JsonDocument.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velqor::formats {

struct ReportSheetModule {
    bool heard = true; // false: no search reply, the name is unknown
    std::string name;
    std::vector<ReportField> fields; // as ReportFields gives them
    // What the fields do not tell of the check.
    bool answers = false;             // a response, or an exception for the unit id
    uint16_t firstRegister = 0;       // the first register read
    std::optional<uint8_t> exception; // an exception's code
    bool operator==(const ReportSheetModule&) const = default;
};

struct ReportSheet {
    std::string time;
    std::string host;
    std::string tool;
    std::string site;
    std::string customer;
    std::string technician;
    std::string language = "en"; // "zh" or "en"
    std::vector<ReportSheetModule> modules;
    bool operator==(const ReportSheet&) const = default;
};

ReportSheet ReportSheetOf(const CommissioningReport& report);

// From ReportJson's document; a FormatError starting with name when the text
// is not one (no JSON, a newer format, a field of the wrong type).
ReportSheet ParseReportSheet(std::string_view text, const std::string& name);

// ReportFields of a module's object in ReportJson's document.
std::vector<ReportField> ReportFieldsOfJson(const Json& module);

} // namespace velqor::formats
