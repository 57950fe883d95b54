/*
 * Builds one JSON object per module and derives both outputs from it. ModuleJson gathers the
 * facts; WriteReportJson streams that object into the document, while ReportCsv goes through
 * ReportFields, which looks each column up in the same object. The two sides meet only in the key
 * names, so a key spelled differently in Columns and in ModuleJson gives a column that stays
 * empty. The time functions at the end stand apart from this.
 */
#include "CommissioningReport.h"

#include "CsvText.h"
#include "JsonDocument.h"
#include "JsonStream.h"
#include "LocalTime.h"
#include "RecordJson.h"
#include "ReportSheet.h"

#include "Mac.h"
#include "ValueText.h"

#include <cmath>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

namespace velqor::formats {

namespace {

// Every column, in order; the device parameters follow the catalogue.
const std::vector<std::string>& Columns() {
    // Built once, on the first call, and shared by reference afterwards; ReportCsv copies it
    // before adding its own headers.
    static const std::vector<std::string> columns = [] {
        std::vector<std::string> keys{"mac",
                                      "ip",
                                      "name",
                                      "firmware",
                                      "ipMode",
                                      "staticIp",
                                      "subnetMask",
                                      "gateway",
                                      "modbusTcp.localPort",
                                      "modbusTcp.targetAddress",
                                      "modbusTcp.targetPort",
                                      "workMode",
                                      "modbusAddress"};
        // A parameter added to the catalogue gets its column from this loop. The Modbus address is
        // skipped because "modbusAddress" is already listed above and would otherwise appear
        // twice.
        for (const DeviceParamInfo& param : DEVICE_PARAMS)
            if (param.id != PARAM_MODBUS_ADDR)
                keys.emplace_back(param.key);
        // A dot stands for one level of nesting: "reading.humidity" is the member "humidity" of
        // the object "reading".
        for (const char* key :
             {"problem", "modbusCheck.outcome", "modbusCheck.text", "modbusCheck.ip",
              "modbusCheck.port", "modbusCheck.unit", "modbusCheck.ms", "modbusCheck.values",
              "reading.temperature", "reading.humidity"})
            keys.emplace_back(key);
        return keys;
    }();
    return columns;
}

// A fresh object of its own keeps the check's keys under "modbusCheck" instead of among the
// module's.
Json CheckJson(const CheckFacts& check) {
    Json json = Json::object();
    AddCheckJson(json, check);
    return json;
}

// What is unknown leaves its key out instead of holding null, and a missing key is what becomes an
// empty CSV cell. Json keeps insertion order, so the order of these blocks is the order in the
// JSON file; the CSV's order comes from Columns.
Json ModuleJson(const ReportModule& module) {
    Json json;
    json["mac"] = MacDashedText(module.entry.mac);
    json["heard"] = module.heard;
    if (module.heard) {
        json["ip"] = module.entry.addressText;
        json["name"] = module.entry.name;
        json["firmware"] = module.entry.firmwareVersion;
    }
    if (module.net) {
        // The record file's own forms of the values a report shows.
        const Json record = NetRecordToJson(module.entry.mac, *module.net);
        // record is const, so [] cannot add a missing key: NetRecordToJson has to supply each of
        // these, and at least one connection.
        for (const char* key : {"ipMode", "staticIp", "subnetMask", "gateway"})
            json[key] = record[key];
        // Only the first connection is reported. The reference points into record and must not
        // outlive it.
        const Json& entry = record["connections"][0];
        json["modbusTcp"] = {{"localPort", entry["localPort"]},
                             {"targetAddress", entry["targetAddress"]},
                             {"targetPort", entry["targetPort"]}};
        json["workMode"] = record["workMode"];
    }
    if (module.device) {
        const Json params = DeviceParamsToJson(module.entry.mac, *module.device, module.reported);
        // Set ahead of the loop so that it precedes the other parameters, as it does in the
        // columns.
        if (params.contains("modbusAddress"))
            json["modbusAddress"] = params["modbusAddress"];
        for (const auto& [key, value] : params.items())
            if (key != "mac" && key != "modbusAddress")
                json[key] = value;
        // JSON has no number for what such a module holds: its name as text, not null.
        for (const DeviceParamInfo& param : DEVICE_PARAMS) {
            const std::string key(param.key);
            // Only a key already present is replaced; a parameter that DeviceParamsToJson left out
            // stays out.
            if (!param.floatMember || !json.contains(key))
                continue;
            const float value = (*module.device).*param.floatMember;
            // The CSV depends on this too: a NaN left as a number would be dumped as null and show
            // so in its cell.
            if (!std::isfinite(value))
                json[key] = FormatParamFloat(value);
        }
    }
    if (!module.problem.empty())
        json["problem"] = module.problem;
    if (!module.check.ending.empty())
        json["modbusCheck"] = CheckJson(module.check);
    // Tests for presence, not for zero: 0.0 degrees is a reading. With only one of the two known,
    // the object holds that one alone.
    if (module.temperature || module.humidity) {
        Json reading = Json::object();
        if (module.temperature)
            reading["temperature"] = *module.temperature;
        if (module.humidity)
            reading["humidity"] = *module.humidity;
        json["reading"] = std::move(reading);
    }
    return json;
}

// A string goes out without JSON quotes, a list as its items joined by blanks, and anything else
// as its JSON text: [1, 2, 3] becomes "1 2 3", true becomes "true". An empty list gives an empty
// text, the same as a missing value.
std::string FieldText(const Json& value) {
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_array()) {
        std::string text;
        for (const Json& item : value)
            text += (text.empty() ? "" : " ") + FieldText(item);
        return text;
    }
    return DumpJson(value);
}

} // namespace

std::vector<ReportField> ReportFields(const ReportModule& module) {
    return ReportFieldsOfJson(ModuleJson(module));
}

// Gives one field per column even when the value is missing, so that texts line up with the
// headers by position. Keys no column names, such as "heard", are passed over.
std::vector<ReportField> ReportFieldsOfJson(const Json& json) {
    std::vector<ReportField> fields;
    for (const std::string& key : Columns()) {
        const size_t dot = key.find('.');
        const Json* value = nullptr;
        if (dot == std::string::npos) {
            if (json.contains(key))
                value = &json[key];
        } else {
            // "modbusTcp.localPort" has its dot at 9: outer is "modbusTcp", inner "localPort".
            // contains is false for anything but an object, so an outer value of another type also
            // ends in an empty text.
            const std::string outer = key.substr(0, dot);
            const std::string inner = key.substr(dot + 1);
            if (json.contains(outer) && json[outer].contains(inner))
                value = &json[outer][inner];
        }
        fields.push_back({key, value ? FieldText(*value) : std::string()});
    }
    return fields;
}

void WriteReportJson(const CommissioningReport& report,
                     const std::function<void(std::string_view)>& sink) {
    JsonStream json(sink);
    json.field("time", report.time);
    json.field("host", report.host);
    json.field("tool", report.tool);
    json.field("site", report.site);
    json.field("customer", report.customer);
    json.field("technician", report.technician);
    json.field("language", report.language);
    // Has to come before the items, since the stream ignores an item outside a list.
    json.beginList("modules");
    for (const ReportModule& module : report.modules)
        json.item(ModuleJson(module));
    // The stream's destructor would close the document as well, but it swallows what the sink
    // throws; ending here lets a failed last write reach the caller.
    json.end();
}

std::string ReportJson(const CommissioningReport& report) {
    std::string text;
    // The view is valid only during the call, so its characters are copied.
    WriteReportJson(report, [&](std::string_view part) { text.append(part); });
    return text;
}

std::string ReportCsv(const CommissioningReport& report) {
    std::vector<std::string> headers = Columns();
    // Same order as the values added to each line below; change both together. A report without
    // modules still gets the mark and this header line.
    headers.insert(headers.end(), {"time", "host", "tool", "site", "customer", "technician"});
    std::string csv(CSV_BOM);
    csv += CsvLine(headers);
    for (const ReportModule& module : report.modules) {
        std::vector<std::string> line;
        for (ReportField& field : ReportFields(module))
            line.push_back(std::move(field.text));
        line.insert(line.end(), {report.time, report.host, report.tool, report.site,
                                 report.customer, report.technician});
        csv += CsvLine(line);
    }
    return csv;
}

std::string ReportTime(int64_t secondsSinceEpoch) {
    const LocalTime local = LocalTimeAt(static_cast<std::time_t>(secondsSinceEpoch));
    // ISO 8601's extended form: +08:00, not strftime's +0800 (nor a zone's name,
    // which is what some C libraries give for %z).
    const long offset = std::labs(local.offsetSeconds) / 60;
    // Wider than the usual 25 characters because %04d is a minimum width; snprintf cuts what does
    // not fit and still ends the text.
    std::array<char, 96> text{};
    // The sign is written apart from the magnitude so that it appears once: -12600 seconds are 210
    // minutes, giving '-', 210 / 60 = 3 and 210 % 60 = 30, so "-03:30".
    std::snprintf(text.data(), text.size(), "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld",
                  local.tm.tm_year + 1900, local.tm.tm_mon + 1, local.tm.tm_mday, local.tm.tm_hour,
                  local.tm.tm_min, local.tm.tm_sec, local.offsetSeconds < 0 ? '-' : '+',
                  offset / 60 % 100, offset % 60);
    return text.data();
}

// Checks the length and the separators, not the digits. The length is tested first, which keeps
// the indexing and the substr calls in range.
std::string ReportTimeShown(const std::string& time) {
    // "2026-12-16T22:57:52+08:00": 25 characters, the offset at 19.
    const bool iso = time.size() == 25 && time[10] == 'T' && time[13] == ':' &&
                     (time[19] == '+' || time[19] == '-') && time[22] == ':';
    if (!iso)
        return time;
    // Characters 0 to 9 are the date and 11 to 15 the hour and minute; the seconds at 16 to 18 are
    // dropped.
    return time.substr(0, 10) + " " + time.substr(11, 5) + " UTC" + time.substr(19);
}

} // namespace velqor::formats
