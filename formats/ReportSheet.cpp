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

} // namespace

ReportSheet ReportSheetOf(const CommissioningReport& report) {
    ReportSheet sheet{report.time, report.host, report.tool, {}};
    sheet.modules.reserve(report.modules.size());
    for (const ReportModule& module : report.modules)
        sheet.modules.push_back(
            {module.heard, module.heard ? module.entry.name : std::string(), ReportFields(module)});
    return sheet;
}

ReportSheet ParseReportSheet(std::string_view text, const std::string& name) {
    const Json document = ParseJson(text, name);
    if (!document.is_object())
        throw FormatError(name + ": expected a report document");
    CheckFormat(document, name);
    ReportSheet sheet{Text(document, "time", name),
                      Text(document, "host", name),
                      Text(document, "tool", name),
                      {}};
    const auto modules = document.find("modules");
    if (modules == document.end() || !modules->is_array())
        throw FormatError(JoinPath(name, "modules") + ": expected a list");
    for (size_t i = 0; i < modules->size(); ++i) {
        const Json& module = (*modules)[i];
        const std::string where = JoinPath(name, "modules") + "[" + std::to_string(i) + "]";
        if (!module.is_object() || !module.contains("heard") || !module["heard"].is_boolean())
            throw FormatError(where + ": expected a module with \"heard\"");
        const bool heard = module["heard"].get<bool>();
        sheet.modules.push_back({heard, heard ? Text(module, "name", where) : std::string(),
                                 ReportFieldsOfJson(module)});
    }
    return sheet;
}

} // namespace velqor::formats
