#pragma once
// A commissioning report: what each chosen module holds, read afresh, whether
// it answers Modbus-TCP, and when, on which computer and with which tool the
// report was made. The window and velqorctl gather it with the same
// operations (ops/ReportGathering) and write it here as CSV or JSON; the PDF
// is drawn from the same struct (report/). docs/record-format.md describes the
// files.

#include "CheckResultJson.h"

#include "DeviceParams.h"
#include "Discovery.h"
#include "NetParamRecord.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velqor::formats {

struct ReportModule {
    // MAC and current IP; name and firmware as its last search reply gave them.
    DeviceEntry entry;
    bool heard = true;                 // false: no search reply; name, firmware and IP are unknown
    std::optional<NetParamRecord> net; // nothing when it could not be read
    std::optional<DeviceParamStore> device;
    std::vector<int32_t> reported; // the device parameters the module sent
    std::string problem;           // why a read failed, in the front end's words
    CheckFacts check;              // ending empty: not checked
    // What the module measures, where a reading was taken; empty when unknown.
    std::optional<double> temperature; // °C
    std::optional<double> humidity;    // %RH

    bool operator==(const ReportModule&) const = default;
};

struct CommissioningReport {
    std::string time; // when it was made: local time, ISO 8601 with its offset
    std::string host; // this computer's host name
    std::string tool; // "velqorctl 1.4.0", "velqor 1.4.0"
    // Who hands the site over to whom, as the user typed them (may be empty).
    std::string site;
    std::string customer;
    std::string technician;
    std::string language = "en"; // the PDF's language: "zh" or "en"
    std::vector<ReportModule> modules;
};

// A module's values as the report shows them, one per column, in the order of
// the CSV: the JSON key (dotted below "modbusTcp" and "modbusCheck") and its
// text; empty where nothing was read or checked. Every writer takes its fields from here.
struct ReportField {
    std::string key;
    std::string text;
    bool operator==(const ReportField&) const = default;
};
std::vector<ReportField> ReportFields(const ReportModule& module);

// The whole JSON document: "format": 1, time, host, tool, site, customer,
// technician, language and every module.
std::string ReportJson(const CommissioningReport& report);
// The same, handed to sink a module at a time.
void WriteReportJson(const CommissioningReport& report,
                     const std::function<void(std::string_view)>& sink);

// One line per module with a column per field (headed by their keys), then
// the time, host, tool, site, customer and technician on every line: a table a spreadsheet sorts
// and filters. Fields are made harmless as in every CSV the tools write.
std::string ReportCsv(const CommissioningReport& report);

// The time as the report states it: "2026-12-16T22:57:52+08:00".
std::string ReportTime(int64_t secondsSinceEpoch);
// That time as a reader is given it: "2026-12-16 22:57 UTC+08:00". A text not
// of that form is given back as it is.
std::string ReportTimeShown(const std::string& time);

} // namespace velqor::formats
