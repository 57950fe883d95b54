// The commissioning report's CSV and JSON: every field of a module, in the
// forms of the record files, and the CSV made harmless for a spreadsheet.

#include "CommissioningReport.h"
#include "CsvText.h"
#include "FormatError.h"
#include "JsonDocument.h"
#include "ReportSheet.h"

#include "Text936.h"
#include "TextParsers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace velqor::formats {
namespace {

// A module with every field filled. Its values are the ones that kCheckedFields spells out as
// text, so a change here needs the same change there.
ReportModule CheckedModule() {
    ReportModule module;
    module.entry.mac = Mac{0x02, 0, 0, 0, 0, 0x01};
    module.entry.address = ParseDottedQuad("192.168.0.101");
    module.entry.addressText = "192.168.0.101";
    // The name begins like a formula and holds quotes, so the CSV has to guard it and quote it,
    // while the fields and the JSON keep it as it is.
    module.entry.name = "=HYPERLINK(\"x\")";
    module.entry.firmwareVersion = 258;
    NetParamRecord record;
    record.setIpMode(IP_MODE_STATIC);
    record.setStaticIp(ParseDottedQuad("192.168.0.101"));
    record.setSubnetMask(ParseDottedQuad("255.255.255.0"));
    record.setGateway(ParseDottedQuad("192.168.0.1"));
    record.setWorkMode(WORK_MODE_SERVER);
    // The report's modbusTcp columns are taken from connection 0, so this is the entry that has to
    // be filled.
    ConnectionEntry entry = record.connection(0);
    EXPECT_TRUE(SetTargetAddressText(entry, *EncodeCp936("192.168.0.166")));
    entry.localPort = 1502;
    entry.targetPort = 502;
    record.setConnection(0, entry);
    module.net = record;
    DeviceParamStore store;
    store.tempUpper = 30.5f;
    store.tempLower = -10.0f;
    store.tempHyst = 1.0f;
    store.tempUpperRelay = 1;
    store.tempLowerRelay = 0;
    store.humUpper = 80.0f;
    store.humLower = 20.0f;
    store.humHyst = 2.0f;
    store.humUpperRelay = 2;
    // 7 is no named relay, so the report is expected to show the bare number where 0 shows as
    // "none".
    store.humLowerRelay = 7;
    store.tempCalib = -0.5f;
    store.humCalib = 0.1f;
    store.modbusAddress = 17;
    module.device = store;
    // Marks each parameter as reported, so that all values of the store above count as read from
    // the module.
    for (const DeviceParamInfo& param : DEVICE_PARAMS)
        module.reported.push_back(param.id);
    module.check.ending = "answers";
    module.check.answers = true;
    module.check.host = "192.168.0.101";
    module.check.port = 1502;
    module.check.unit = 17;
    // In microseconds; the report shows milliseconds, so 1250 becomes 1.25.
    module.check.details.tookUs = 1250;
    module.check.values = {215, 480};
    module.check.text = "answers in 1.25 ms: holding registers 0-1 = 215 480";
    // At a scale of 0.1 the raw 215 and 480 would be 21.5 and 48. The readings differ from that on
    // purpose of the comparison: the report must take them from here and not work them out from
    // the raw values.
    module.temperature = 23.5;
    module.humidity = 41.25;
    return module;
}

// Neither the network record nor the parameters are set, and no check or reading is given; only
// the MAC and the reason are known.
ReportModule UnreadModule() {
    ReportModule module;
    module.entry.mac = Mac{0x02, 0, 0, 0, 0, 0x09};
    module.heard = false;
    module.problem = "no reply to the network parameter read of 02-00-00-00-00-09";
    return module;
}

// One module read in full and one not read at all, with fixed facts so that whole lines can be
// compared. The site holds a comma and the customer begins with an equals sign, to put the CSV's
// quoting and guarding to work outside the module columns.
CommissioningReport Report() {
    CommissioningReport report;
    report.time = "2026-12-16T22:57:52+08:00";
    report.host = "site-laptop";
    report.tool = "velqorctl 1.4.0";
    report.site = "Hall 7, line B";
    report.customer = "=ACME";
    report.technician = "Li Wei";
    report.language = "zh";
    report.modules = {CheckedModule(), UnreadModule()};
    return report;
}

// Every column of a module that was read and checked, as the report states it.
const std::vector<std::pair<std::string, std::string>> kCheckedFields = {
    {"mac", "02-00-00-00-00-01"},
    {"ip", "192.168.0.101"},
    {"name", "=HYPERLINK(\"x\")"},
    {"firmware", "258"},
    {"ipMode", "static"},
    {"staticIp", "192.168.0.101"},
    {"subnetMask", "255.255.255.0"},
    {"gateway", "192.168.0.1"},
    {"modbusTcp.localPort", "1502"},
    {"modbusTcp.targetAddress", "192.168.0.166"},
    {"modbusTcp.targetPort", "502"},
    {"workMode", "server"},
    {"modbusAddress", "17"},
    {"tempUpper", "30.5"},
    {"tempLower", "-10.0"},
    {"tempHysteresis", "1.0"},
    {"tempUpperRelay", "1"},
    {"tempLowerRelay", "none"},
    {"humUpper", "80.0"},
    {"humLower", "20.0"},
    {"humHysteresis", "2.0"},
    {"humUpperRelay", "2"},
    {"humLowerRelay", "7"},
    {"tempCalibration", "-0.5"},
    {"humCalibration", "0.1"},
    {"problem", ""},
    {"modbusCheck.outcome", "answers"},
    {"modbusCheck.text", "answers in 1.25 ms: holding registers 0-1 = 215 480"},
    {"modbusCheck.ip", "192.168.0.101"},
    {"modbusCheck.port", "1502"},
    {"modbusCheck.unit", "17"},
    {"modbusCheck.ms", "1.25"},
    {"modbusCheck.values", "215 480"},
    {"reading.temperature", "23.5"},
    {"reading.humidity", "41.25"},
};

TEST(ReportFile, FieldsHoldEveryValueOfAModuleInTheRecordFilesForms) {
    const std::vector<ReportField> fields = ReportFields(CheckedModule());
    // The sizes must agree before the loop indexes both lists. Comparing by position also fixes
    // the order of the fields, which becomes the order of the CSV's columns.
    ASSERT_EQ(fields.size(), kCheckedFields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(fields[i].key, kCheckedFields[i].first);
        EXPECT_EQ(fields[i].text, kCheckedFields[i].second) << fields[i].key;
    }
}

// The fields that have no value come back with an empty text, so the module's line in the CSV
// keeps its columns in step with the header.
TEST(ReportFile, AModuleThatCouldNotBeReadHasItsMacAndWhyAndNothingElse) {
    for (const ReportField& field : ReportFields(UnreadModule())) {
        if (field.key == "mac")
            EXPECT_EQ(field.text, "02-00-00-00-00-09");
        else if (field.key == "problem")
            EXPECT_EQ(field.text, UnreadModule().problem);
        else
            EXPECT_EQ(field.text, "") << field.key;
    }
}

TEST(ReportFile, JsonHoldsEveryFieldTypedWithTheReportsFacts) {
    const Json json = ParseJson(ReportJson(Report()), "report");
    EXPECT_EQ(json["format"], 1);
    EXPECT_EQ(json["time"], "2026-12-16T22:57:52+08:00");
    EXPECT_EQ(json["host"], "site-laptop");
    EXPECT_EQ(json["tool"], "velqorctl 1.4.0");
    EXPECT_EQ(json["site"], "Hall 7, line B");
    EXPECT_EQ(json["customer"], "=ACME");
    EXPECT_EQ(json["technician"], "Li Wei");
    EXPECT_EQ(json["language"], "zh");
    ASSERT_EQ(json["modules"].size(), 2u);
    const Json& checked = json["modules"][0];
    for (const auto& [key, text] : kCheckedFields) {
        // A dot in a key means one level of nesting: "modbusCheck.port" is looked up as "port"
        // within "modbusCheck". Without a dot, find gives npos and substr returns the whole key.
        const size_t dot = key.find('.');
        const std::string outer = key.substr(0, dot);
        // An empty text has no counterpart in the JSON. Here that is the problem of a module that
        // was read: the key is left out, not written as an empty string.
        if (text.empty()) {
            EXPECT_FALSE(checked.contains(key)) << key;
            continue;
        }
        const Json& value = dot == std::string::npos ? checked.at(outer)
                                                     : checked.at(outer).at(key.substr(dot + 1));
        // The JSON value's own type picks the comparison. Text is compared as text, the one list
        // by its numbers, and for the rest the expected text is parsed, so that "30.5" is held
        // against a number and not against its spelling.
        if (value.is_string())
            EXPECT_EQ(value.get<std::string>(), text) << key;
        else if (value.is_array())
            EXPECT_EQ(value, Json::array({215, 480})) << key;
        else
            EXPECT_EQ(value, Json::parse(text)) << key;
    }
    EXPECT_EQ(checked["heard"], true);
    EXPECT_EQ(checked["modbusCheck"]["answers"], true);
    // Function 3 is Modbus's read of holding registers. It is listed with the first register so
    // that the check can be repeated from the document alone.
    EXPECT_EQ(checked["modbusCheck"]["function"], 3);
    EXPECT_EQ(checked["modbusCheck"]["register"], 0);
    const Json& unread = json["modules"][1];
    EXPECT_EQ(unread["heard"], false);
    EXPECT_EQ(unread["problem"], UnreadModule().problem);
    // What was not read has no key at all, so a reader of the document need not tell a null or an
    // empty text from a value.
    EXPECT_FALSE(unread.contains("ip"));
    EXPECT_FALSE(unread.contains("staticIp"));
    EXPECT_FALSE(unread.contains("modbusCheck"));
    EXPECT_FALSE(unread.contains("reading")) << "no reading taken: no key";
}

TEST(ReportFile, JsonOfACheckNamesWhatEachEndingNeeds) {
    ReportModule module = CheckedModule();
    // Clears the successful check that came with CheckedModule. Its values 215 and 480 would
    // otherwise remain and appear beside the exception.
    module.check = {};
    module.check.ending = "exception";
    // An exception is still an answer: the unit was reached and replied, only not with values.
    module.check.answers = true;
    module.check.host = "192.168.0.101";
    module.check.details.exception = 2;
    CommissioningReport report = Report();
    // The list takes a copy, so the changes to the same variable further down do not reach the
    // module already in the report.
    report.modules = {module};
    module.check.ending = "wrongAnswer";
    module.check.answers = false;
    // The variable still carries the exception of the first ending, and the check below expects
    // the second to have none.
    module.check.details.exception.reset();
    module.check.details.wrongField = "unit";
    module.check.details.gotUnit = 9;
    module.check.details.gotFunction = 3;
    report.modules.push_back(module);
    module.check = {};
    module.check.ending = "clientMode";
    report.modules.push_back(module);
    const Json json = ParseJson(ReportJson(report), "report");
    EXPECT_EQ(json["modules"][0]["modbusCheck"]["exception"], 2);
    // The name that Modbus gives to exception code 2.
    EXPECT_EQ(json["modules"][0]["modbusCheck"]["exceptionName"], "illegal data address");
    EXPECT_FALSE(json["modules"][0]["modbusCheck"].contains("values"));
    EXPECT_EQ(json["modules"][1]["modbusCheck"]["wrongField"], "unit");
    EXPECT_EQ(json["modules"][1]["modbusCheck"]["gotUnit"], 9);
    EXPECT_FALSE(json["modules"][1]["modbusCheck"].contains("exception"));
    // A module that listens on nothing was asked nowhere.
    EXPECT_FALSE(json["modules"][2]["modbusCheck"].contains("ip"));
    // The key is present and false even when nothing was asked, so it can be read for every check.
    EXPECT_EQ(json["modules"][2]["modbusCheck"]["answers"], false);
}

TEST(ReportFile, ALimitThatIsNoFiniteNumberShowsWhatTheModuleHolds) {
    ReportModule module = CheckedModule();
    // Three limits are replaced and humLower stays at 20.0, which shows that finite values beside
    // them keep their usual form.
    module.device->tempUpper = std::numeric_limits<float>::quiet_NaN();
    module.device->tempLower = -std::numeric_limits<float>::infinity();
    module.device->humUpper = std::numeric_limits<float>::infinity();
    CommissioningReport report = Report();
    report.modules = {module};
    const std::pair<const char*, const char*> held[] = {
        {"tempUpper", "nan"}, {"tempLower", "-inf"}, {"humUpper", "inf"}, {"humLower", "20.0"}};
    // The PDF's cells are these fields too.
    const std::vector<ReportField> fields = ReportFields(module);
    // The parsed document is a temporary that ends with this statement, so the module is copied
    // out of it.
    const Json json = ParseJson(ReportJson(report), "report")["modules"][0];
    const std::string csv = ReportCsv(report);
    for (const auto& [key, text] : held) {
        const auto field = std::find_if(fields.begin(), fields.end(),
                                        [&](const ReportField& f) { return f.key == key; });
        ASSERT_NE(field, fields.end()) << key;
        EXPECT_EQ(field->text, text) << key;
        // Finite limits stay JSON numbers and only the other three turn into text.
        if (std::string_view(text) == "20.0")
            EXPECT_EQ(json[key], 20.0) << key;
        else
            EXPECT_EQ(json[key], text) << key; // a string: JSON has no such number
    }
    EXPECT_EQ(csv.find("30.5"), std::string::npos) << "no stale value";
    // "nan" goes in as it is, while "-inf" gets an apostrophe: it begins with a minus sign but is
    // not a plain number, so the CSV guard treats it like a formula.
    EXPECT_NE(csv.find(",nan,'-inf,"), std::string::npos) << csv;
    EXPECT_EQ(csv.find("null"), std::string::npos) << csv;
}

TEST(ReportFile, CsvHasAHeaderOfKeysAndALinePerModuleWithEveryField) {
    const std::string csv = ReportCsv(Report());
    ASSERT_TRUE(csv.starts_with(CSV_BOM));
    std::vector<std::string> lines;
    // Starts behind the byte order mark, which would otherwise stick to the first column's name.
    size_t start = CSV_BOM.size();
    for (size_t end; (end = csv.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(csv.substr(start, end - start));
    // After the loop, start lies just behind the last CR LF. It equals the size only if nothing
    // follows that, so a last line without its line end would show here.
    EXPECT_EQ(start, csv.size()) << "every line ends in CR LF";
    ASSERT_EQ(lines.size(), 3u);
    std::string header;
    // Each key brings its own comma, and the columns of the report as a whole follow, the same on
    // every line. The language is not among them.
    for (const auto& [key, text] : kCheckedFields)
        header += key + ",";
    EXPECT_EQ(lines[0], header + "time,host,tool,site,customer,technician");
    // The name a spreadsheet would run is text, quoted for its quotes and
    // comma-free; negative numbers stay numbers.
    std::string first;
    // The expected line uses CsvField itself, so it checks the order and completeness of the
    // fields. The two searches after it and the CsvText test check the guarding against literal
    // text.
    for (const auto& [key, text] : kCheckedFields)
        first += CsvField(text) + ",";
    EXPECT_EQ(lines[1], first + "2026-12-16T22:57:52+08:00,site-laptop,velqorctl 1.4.0,"
                                "\"Hall 7, line B\",'=ACME,Li Wei");
    EXPECT_NE(lines[1].find(",\"'=HYPERLINK(\"\"x\"\")\","), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find(",-10.0,"), std::string::npos) << lines[1];
    // The MAC is followed at once by the empty address, name and firmware, which shows that the
    // columns are kept for a module that was not read.
    EXPECT_TRUE(lines[2].starts_with("02-00-00-00-00-09,,,")) << lines[2];
}

TEST(CsvText, FieldsASpreadsheetWouldRunOrMisreadAreMadeHarmless) {
    // An apostrophe goes before a field that could start a formula, also behind leading blanks and
    // inside the quotes if there are any. A complete negative number is left alone: "-0.5" passes,
    // while "-", "-1." and "-1+2" do not. Other control characters become U+FFFD, and line breaks
    // stay but are quoted. The literals with full-width signs are split because a hex escape takes
    // in every hex digit that follows, so a 1 directly behind \x9D would become part of it.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "plain"},
        {"=1+1", "'=1+1"},
        {"+1", "'+1"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"-1+2", "'-1+2"},
        {"-", "'-"},
        {"-0.5", "-0.5"},
        {"-12", "-12"},
        {"-1.", "'-1."},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"bell\a", "bell\xEF\xBF\xBD"},
        {"line\nbreak", "\"line\nbreak\""},
        // Led by what a spreadsheet drops before a formula, or by a full-width sign.
        {"\n=1+1", "\"'\n=1+1\""},
        {"\r=1+1", "\"'\r=1+1\""},
        {"\nx", "\"'\nx\""},
        {" =1+1", "' =1+1"},
        {"  @SUM(A1)", "'  @SUM(A1)"},
        {" -0.5", " -0.5"},
        {" plain", " plain"},
        {"\xEF\xBC\x9D"
         "1+1",
         "'\xEF\xBC\x9D"
         "1+1"}, // ＝
        {"\xEF\xBC\x8B"
         "1",
         "'\xEF\xBC\x8B"
         "1"}, // ＋
        {"\xEF\xBC\x8D"
         "1",
         "'\xEF\xBC\x8D"
         "1"}, // －
        {"\xEF\xBC\xA0"
         "SUM(A1)",
         "'\xEF\xBC\xA0"
         "SUM(A1)"}, // ＠
        {" \xEF\xBC\x9D"
         "1",
         "' \xEF\xBC\x9D"
         "1"},
        {"\xEF\xBC\x91", "\xEF\xBC\x91"}, // a full-width 1 is no sign
    };
    for (const auto& [text, field] : cases)
        EXPECT_EQ(CsvField(text), field) << text;
}

TEST(ReportFile, TheTimeCarriesItsOffsetInTheExtendedForm) {
    const std::string time = ReportTime(0);
    // The zone of the machine decides the text, so only its shape can be checked: 19 characters of
    // date and time, then the sign, two digits of hours, a colon and two digits of minutes make
    // 25.
    ASSERT_EQ(time.size(), 25u) << time;
    EXPECT_EQ(time[10], 'T');
    EXPECT_EQ(time[22], ':');
    EXPECT_TRUE(time[19] == '+' || time[19] == '-') << time;
}

// velqorctl hands the PDF's program the JSON document: what it draws from it
// must be what the window draws from the report itself.
TEST(ReportFile, TheSheetReadFromTheJsonIsTheSheetOfTheReport) {
    CommissioningReport report = Report();
    // Chinese text, quotes, a line break and markup characters must pass through the JSON's
    // escaping and come back unchanged.
    report.modules[0].entry.name = "温湿度 \"A\"\n2";
    report.host = "h\xff"; // not UTF-8: replaced in the JSON, and so in both sheets
    report.site = "北厂 <b>2</b>";
    report.customer = "C";
    report.technician = "T";
    report.language = "zh";
    // One sheet goes by way of the JSON text and the other comes straight from the report, and the
    // two must not differ.
    const ReportSheet sheet = ParseReportSheet(ReportJson(report), "report");
    const ReportSheet direct = ReportSheetOf(report);
    EXPECT_EQ(sheet.modules, direct.modules);
    EXPECT_EQ(sheet.time, direct.time);
    EXPECT_EQ(sheet.tool, direct.tool);
    EXPECT_EQ(sheet.site, direct.site);
    EXPECT_EQ(sheet.customer, "C");
    EXPECT_EQ(sheet.technician, "T");
    EXPECT_EQ(sheet.language, "zh");
    // The single byte 0xFF becomes the three bytes of U+FFFD.
    EXPECT_EQ(sheet.host, "h\xEF\xBF\xBD");
    ASSERT_EQ(sheet.modules.size(), 2u);
    EXPECT_FALSE(sheet.modules[1].heard);
    // The sheet takes over the same fields that the CSV is built from, in the same order.
    EXPECT_EQ(sheet.modules[0].fields, ReportFields(report.modules[0]));
}

TEST(ReportFile, ASheetIsReadOnlyFromAReportDocument) {
    // These are refused for input that is no JSON or no object, a newer format, modules that are
    // missing or not a list, a host that is not text, and a module that is not an object or lacks
    // its "heard" or its "mac".
    const std::vector<std::string> bad = {
        "",
        "[]",
        R"({"format": 2, "time": "t", "host": "h", "tool": "x", "modules": []})",
        R"({"time": "t", "host": "h", "tool": "x"})",
        R"({"time": "t", "host": 3, "tool": "x", "modules": []})",
        R"({"time": "t", "host": "h", "tool": "x", "modules": {}})",
        R"({"time": "t", "host": "h", "tool": "x", "modules": [1]})",
        R"({"time": "t", "host": "h", "tool": "x", "modules": [{"mac": "m"}]})",
        R"({"time": "t", "host": "h", "tool": "x", "modules": [{"heard": true}]})",
    };
    for (const std::string& text : bad) {
        // Adds the input to a failure's output, which would otherwise not tell which text of the
        // list was accepted.
        SCOPED_TRACE(text);
        EXPECT_THROW(ParseReportSheet(text, "input"), FormatError);
    }
    // The smallest document that is accepted. It has no format, so a missing one is allowed
    // although a newer one is refused, and an empty list of modules is fine.
    const ReportSheet empty =
        ParseReportSheet(R"({"time": "t", "host": "h", "tool": "x", "modules": []})", "input");
    // Only the three given facts are set; site, customer, technician and language keep their
    // defaults when the document leaves them out.
    ReportSheet expected;
    expected.time = "t";
    expected.host = "h";
    expected.tool = "x";
    EXPECT_EQ(empty, expected);
}

TEST(ReportFile, TheTimeIsShownWithItsZoneAndWithoutSeconds) {
    // The seconds are cut off and not rounded, so 22:57:52 is shown as 22:57. The clock time is
    // not converted either; the offset is only moved behind "UTC". A text that does not have the
    // expected form is shown as it came.
    const std::pair<std::string, std::string> cases[] = {
        {"2026-12-31T22:20:47+00:00", "2026-12-31 22:20 UTC+00:00"},
        {"2026-12-16T22:57:52+08:00", "2026-12-16 22:57 UTC+08:00"},
        {"2027-01-01T01:05:00-05:30", "2027-01-01 01:05 UTC-05:30"},
        {"yesterday", "yesterday"},
        {"", ""},
    };
    for (const auto& [time, shown] : cases)
        EXPECT_EQ(ReportTimeShown(time), shown) << time;
}

} // namespace
} // namespace velqor::formats
