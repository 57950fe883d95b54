// velqorctl report against the simulator's modules and Modbus-TCP servers: the
// PDF opens and names each module, the CSV and JSON hold what the modules hold,
// a module that does not answer is in the report and fails the exit code, and
// bad arguments send nothing.

#include "CliRun.h"

#include "JsonDocument.h"
#include "ModbusServer.h"

#include "TextParsers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace velqor::cli {
namespace {

using formats::Json;

// Fonts the PDF can be drawn with, through a fontconfig of the test's own.
const char* const kFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
    "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
};

class CliReportTest : public CliTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(InPrivateNetworkNamespace()) << "refusing to change this network namespace";
    }
    std::string macOf(size_t index) const { return MacDashedText(module(index).mac); }
    std::string ipOf(size_t index) const { return FormatDottedQuad(module(index).address); }

    // False when no font of the list is installed.
    bool useOwnFonts() const {
        namespace fs = std::filesystem;
        const fs::path fonts = fs::path(m_dir.path()) / "fonts";
        fs::create_directories(fonts);
        bool any = false;
        for (const char* file : kFontFiles) {
            if (!fs::exists(file))
                continue;
            fs::create_symlink(file, fonts / fs::path(file).filename());
            any = true;
        }
        std::ofstream conf(m_dir.file("fonts.conf"));
        conf << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
             << "<fontconfig>\n  <dir>" << fonts.string() << "</dir>\n  <cachedir>"
             << m_dir.file("fontcache") << "</cachedir>\n</fontconfig>\n";
        conf.close();
        setenv("FONTCONFIG_FILE", m_dir.file("fonts.conf").c_str(), 1);
        // Qt's runtime folder, in the test's own folder too.
        setenv("XDG_RUNTIME_DIR", m_dir.path().c_str(), 1);
        return any;
    }
};

TEST_F(CliReportTest, ThePdfOpensAndNamesEachModulesMacAndIp) {
    if (!useOwnFonts())
        GTEST_SKIP() << "no font to draw with (Debian: fonts-dejavu-core)";
    sim::SimOptions options;
    options.modules = 3;
    options.modbus = true;
    startSim(options);
    const std::string pdf = m_dir.file("report.pdf");
    const ToolRun r = run({"report", "--all", "--pdf", pdf});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const std::string text = m_dir.file("report.txt");
    ASSERT_EQ(std::system(("pdftotext " + Quoted(pdf) + " " + Quoted(text)).c_str()), 0)
        << "pdftotext (Debian: poppler-utils) could not read the PDF";
    const std::string words = ReadFile(text);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NE(words.find(macOf(i)), std::string::npos) << words;
        EXPECT_NE(words.find(ipOf(i)), std::string::npos) << words;
    }
    // English, as velqorctl speaks.
    EXPECT_NE(words.find("Commissioning report"), std::string::npos) << words;
    EXPECT_NE(words.find("answers in "), std::string::npos) << words;
}

TEST_F(CliReportTest, CsvAndJsonHoldWhatEachModuleHoldsAndHowItsCheckEnded) {
    sim::SimOptions options;
    options.modules = 3;
    options.modbus = true;
    options.modbusBehaviours = {{1, sim::ModbusBehaviour::Refuse}};
    startSim(options);
    const std::string absent = "02-00-00-00-0F-0F";
    const std::vector<std::string> targets = {macOf(0), macOf(1), absent, macOf(0)};

    std::vector<std::string> args = {"report", "--retries", "0", "--timeout", "0.5", "--json"};
    args.insert(args.end(), targets.begin(), targets.end());
    const ToolRun json = run(args);
    // One module refuses, one never answers: the report is written, and says so.
    EXPECT_EQ(json.exitCode, 1) << json.err;
    EXPECT_NE(json.err.find(macOf(1) + ": refused"), std::string::npos) << json.err;
    EXPECT_NE(json.err.find(absent + ": no reply"), std::string::npos) << json.err;
    const Json doc = formats::ParseJson(json.out, "output");
    EXPECT_EQ(doc["format"], 1);
    EXPECT_TRUE(doc["tool"].get<std::string>().starts_with("velqorctl ")) << doc["tool"];
    ASSERT_EQ(doc["modules"].size(), 3u) << "each MAC once, in the order given";
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const Json& m = doc["modules"][i];
        const sim::SimModule held = module(i);
        EXPECT_EQ(m["mac"], macOf(i));
        EXPECT_EQ(m["ip"], ipOf(i));
        EXPECT_EQ(m["name"], held.name);
        EXPECT_EQ(m["firmware"], held.firmwareVersion);
        EXPECT_EQ(m["staticIp"], FormatDottedQuad(held.record.staticIp()));
        EXPECT_EQ(m["subnetMask"], FormatDottedQuad(held.record.subnetMask()));
        EXPECT_EQ(m["gateway"], FormatDottedQuad(held.record.gateway()));
        EXPECT_EQ(m["modbusTcp"]["localPort"], held.record.connection(0).localPort);
        EXPECT_EQ(m["workMode"], "server");
        EXPECT_EQ(m["modbusAddress"], held.params.modbusAddress);
        EXPECT_EQ(m["tempUpper"].get<double>(), held.params.tempUpper);
        EXPECT_EQ(m["humCalibration"].get<double>(), held.params.humCalib);
        EXPECT_EQ(m["modbusCheck"]["ip"], ipOf(i));
        EXPECT_EQ(m["modbusCheck"]["unit"], held.params.modbusAddress);
    }
    EXPECT_EQ(doc["modules"][0]["modbusCheck"]["outcome"], "answers");
    EXPECT_EQ(doc["modules"][0]["modbusCheck"]["values"].size(), 1u);
    EXPECT_EQ(doc["modules"][1]["modbusCheck"]["outcome"], "refused");
    const Json& missing = doc["modules"][2];
    EXPECT_EQ(missing["mac"], absent);
    EXPECT_EQ(missing["heard"], false);
    EXPECT_NE(missing["problem"].get<std::string>().find("no reply"), std::string::npos);
    EXPECT_FALSE(missing.contains("modbusCheck"));

    args.back() = macOf(0); // the same modules, as CSV into a file
    args[5] = "--csv";
    args.insert(args.end(), {"--output", m_dir.file("report.csv")});
    const ToolRun csv = run(args);
    EXPECT_EQ(csv.exitCode, 1) << csv.err;
    const std::string table = ReadFile(m_dir.file("report.csv"));
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = table.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(table.substr(at, end - at));
    ASSERT_EQ(lines.size(), 4u) << table;
    EXPECT_NE(lines[0].find("mac,ip,name,firmware,ipMode,staticIp"), std::string::npos);
    EXPECT_TRUE(lines[1].starts_with(macOf(0) + "," + ipOf(0) + ",")) << lines[1];
    EXPECT_NE(lines[1].find(",answers,answers in "), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find(",refused,refused in "), std::string::npos) << lines[2];
    EXPECT_TRUE(lines[3].starts_with(absent + ",,")) << lines[3];
}

TEST_F(CliReportTest, BadArgumentsExitTwoAndSendNothing) {
    sim::SimOptions options;
    options.modbus = true;
    startSim(options);
    const std::vector<std::vector<std::string>> cases = {
        {"report", macOf(0)},                                    // no format
        {"report", macOf(0), "--csv", "--json"},                 // two formats
        {"report", "--csv"},                                     // no module
        {"report", "--all", macOf(0), "--csv"},                  // both
        {"report", "02-00-00-00-00", "--csv"},                   // not a MAC
        {"report", macOf(0), "--pdf", m_dir.path()},             // a folder
        {"report", macOf(0), "--pdf", "x.pdf", "--output", "y"}, // --output is not for PDF
        {"report", macOf(0), "--json", "--timeout", "0"},        // no wait
    };
    for (const auto& args : cases) {
        const ToolRun r = run(args);
        EXPECT_EQ(r.exitCode, 2) << args[1] << " " << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(m_sim->stats().requests, 0u);
    EXPECT_EQ(m_sim->modbus()->stats().connections, 0u);
}

// The PDF is drawn by a program installed beside velqorctl; a velqorctl
// without it says so before it sends anything, and writes no file.
TEST_F(CliReportTest, WithoutItsPdfProgramAReportFailsBeforeAnythingIsSent) {
    sim::SimOptions options;
    options.modbus = true;
    startSim(options);
    const std::string alone = m_dir.file("velqorctl");
    std::filesystem::copy_file(VELQORCTL, alone);
    std::filesystem::permissions(alone, std::filesystem::perms::owner_all);
    const std::string pdf = m_dir.file("report.pdf");
    const ToolRun r = Shell(Quoted(alone) + " report --all --pdf " + Quoted(pdf), m_dir, "");
    EXPECT_EQ(r.exitCode, 4) << r.err;
    EXPECT_NE(r.err.find("cannot draw the PDF: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("velqor-report-pdf"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_EQ(m_sim->stats().requests, 0u);
    // The other formats need no such program.
    const ToolRun json =
        Shell(Quoted(alone) + " --reply-timeout 0.5 report --all --json >/dev/null", m_dir, "");
    EXPECT_EQ(json.exitCode, 0) << json.err;
}

} // namespace
} // namespace velqor::cli
