#include "ReportSheet.h"

#include "FormatError.h"

namespace velqor::formats {

namespace {

std::string Text(const Json& object, const char* key, const std::string& where) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        throw FormatError(JoinPath(where, key) + ": expected a text");
    return found->get<std::string>();
}

// A text a document of an older version may lack.
std::string OptionalText(const Json& object, const char* key, const std::string& where,
                         std::string absent) {
    return object.contains(key) ? Text(object, key, where) : absent;
}

} // namespace

ReportSheet ReportSheetOf(const CommissioningReport& report) {
    ReportSheet sheet;
    sheet.time = report.time;
    sheet.host = report.host;
    sheet.tool = report.tool;
    sheet.site = report.site;
    sheet.customer = report.customer;
    sheet.technician = report.technician;
    sheet.language = report.language;
    sheet.modules.reserve(report.modules.size());
    for (const ReportModule& module : report.modules)
        sheet.modules.push_back({module.heard, module.heard ? module.entry.name : std::string(),
                                 ReportFields(module), module.check.answers,
                                 module.check.host.empty() ? uint16_t{0} : module.check.address,
                                 module.check.details.exception});
    return sheet;
}

ReportSheet ParseReportSheet(std::string_view text, const std::string& name) {
    const Json document = ParseJson(text, name);
    if (!document.is_object())
        throw FormatError(name + ": expected a report document");
    CheckFormat(document, name);
    ReportSheet sheet;
    sheet.time = Text(document, "time", name);
    sheet.host = Text(document, "host", name);
    sheet.tool = Text(document, "tool", name);
    sheet.site = OptionalText(document, "site", name, "");
    sheet.customer = OptionalText(document, "customer", name, "");
    sheet.technician = OptionalText(document, "technician", name, "");
    sheet.language = OptionalText(document, "language", name, "en");
    const auto modules = document.find("modules");
    if (modules == document.end() || !modules->is_array())
        throw FormatError(JoinPath(name, "modules") + ": expected a list");
    for (size_t i = 0; i < modules->size(); ++i) {
        const Json& module = (*modules)[i];
        const std::string where = JoinPath(name, "modules") + "[" + std::to_string(i) + "]";
        if (!module.is_object() || !module.contains("heard") || !module["heard"].is_boolean())
            throw FormatError(where + ": expected a module with \"heard\"");
        const bool heard = module["heard"].get<bool>();
        ReportSheetModule shown;
        shown.heard = heard;
        shown.name = heard ? Text(module, "name", where) : std::string();
        shown.fields = ReportFieldsOfJson(module);
        if (const auto check = module.find("modbusCheck"); check != module.end()) {
            const std::string at = JoinPath(where, "modbusCheck");
            if (!check->is_object())
                throw FormatError(at + ": expected an object");
            const auto answers = check->find("answers");
            shown.answers =
                answers != check->end() && answers->is_boolean() && answers->get<bool>();
            if (const auto first = check->find("register");
                first != check->end() && first->is_number_unsigned() && *first <= 0xffff)
                shown.firstRegister = first->get<uint16_t>();
            if (const auto code = check->find("exception");
                code != check->end() && code->is_number_unsigned() && *code <= 0xff)
                shown.exception = code->get<uint8_t>();
        }
        sheet.modules.push_back(std::move(shown));
    }
    return sheet;
}

} // namespace velqor::formats
