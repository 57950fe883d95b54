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
#include <sstream>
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

// Like the fixture for modbus-check, it leaves starting the simulator to each test, and macOf and
// ipOf are used only after that. It adds a font setup for the one test that draws a PDF.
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
        // Inside the test's own folder, so the links and the font cache do not touch the machine's
        // font setup.
        const fs::path fonts = fs::path(m_dir.path()) / "fonts";
        fs::create_directories(fonts);
        bool any = false;
        // Any one of the files is enough; those not installed are passed over.
        for (const char* file : kFontFiles) {
            if (!fs::exists(file))
                continue;
            // This form of create_symlink throws if the link exists already, so the function can
            // be called only once per test folder.
            fs::create_symlink(file, fonts / fs::path(file).filename());
            any = true;
        }
        // The configuration names a single font folder and a cache beside it. What the PDF is
        // drawn with then depends on the links above, not on the fonts the machine lists
        // elsewhere.
        std::ofstream conf(m_dir.file("fonts.conf"));
        conf << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
             << "<fontconfig>\n  <dir>" << fonts.string() << "</dir>\n  <cachedir>"
             << m_dir.file("fontcache") << "</cachedir>\n</fontconfig>\n";
        conf.close();
        // Changes the environment of the test process, which the programs it starts inherit; it
        // must therefore come before run(). The final 1 replaces a value already set.
        setenv("FONTCONFIG_FILE", m_dir.file("fonts.conf").c_str(), 1);
        // Qt's runtime folder, in the test's own folder too.
        setenv("XDG_RUNTIME_DIR", m_dir.path().c_str(), 1);
        return any;
    }
};

// The PDF's text laid out as drawn, a string per page.
std::vector<std::string> PdfPages(const std::string& pdf, const std::string& text) {
    if (std::system(("pdftotext -layout " + Quoted(pdf) + " " + Quoted(text)).c_str()) != 0)
        return {};
    const std::string words = ReadFile(text);
    std::vector<std::string> pages;
    for (size_t at = 0, end; (end = words.find('\f', at)) != std::string::npos; at = end + 1)
        pages.push_back(words.substr(at, end - at));
    return pages;
}

std::vector<std::string> Lines(const std::string& page) {
    std::vector<std::string> lines;
    std::istringstream in(page);
    for (std::string line; std::getline(in, line);)
        if (line.find_first_not_of(' ') != std::string::npos)
            lines.push_back(line);
    return lines;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

struct PdfWords {
    const char* lang;
    const char* title;
    const char* moduleHeading; // before " k / N"
    const char* moduleRow;     // a label each module's block has once
    const char* technician;    // the signature line's
    const char* customer;
};

// Twenty modules by address, a summary, whole module blocks, page numbers and
// signature lines, in both languages.
TEST_F(CliReportTest, ThePdfOfTwentyModulesIsAHandOverInEitherLanguage) {
    if (!useOwnFonts())
        GTEST_SKIP() << "no font to draw with (Debian: fonts-dejavu-core)";
    sim::SimOptions options;
    options.modules = 20;
    options.modbus = true;
    options.modbusBehaviours = {{4, sim::ModbusBehaviour::Refuse}};
    startSim(options);
    const PdfWords cases[] = {
        {"en", "Commissioning report", "Module", "Netmask",
         "Technician signature:", "Customer signature:"},
        {"zh", "调试报告", "设备", "子网掩码", "调试人员签字：", "客户签字："},
    };
    for (const PdfWords& c : cases) {
        SCOPED_TRACE(c.lang);
        const std::string pdf = m_dir.file(std::string("report-") + c.lang + ".pdf");
        const ToolRun r = run({"report", "--all", "--retries", "1", "--timeout", "1", "--pdf", pdf,
                               "--lang", c.lang, "--site", "Hall <7> & yard", "--customer", "ACME",
                               "--technician", "Li Wei"});
        ASSERT_EQ(r.exitCode, 1) << "module 5 refuses Modbus-TCP: " << r.err;
        const std::vector<std::string> pages =
            PdfPages(pdf, m_dir.file(std::string("report-") + c.lang + ".txt"));
        ASSERT_GE(pages.size(), 3u) << "pdftotext (Debian: poppler-utils) could not read it";
        const size_t count = pages.size();

        // Every page is numbered "k / N" on its last line.
        for (size_t k = 0; k < count; ++k) {
            const std::vector<std::string> lines = Lines(pages[k]);
            ASSERT_FALSE(lines.empty());
            // pdftotext may close up the blanks around the slash.
            std::string number = lines.back();
            std::erase(number, ' ');
            EXPECT_EQ(number, std::to_string(k + 1) + "/" + std::to_string(count)) << lines.back();
        }

        // The first page: who, when, and a summary row per module, by address.
        const std::string& first = pages[0];
        EXPECT_NE(first.find(c.title), std::string::npos) << first;
        EXPECT_NE(first.find("Hall <7> & yard"), std::string::npos) << "plain text: " << first;
        EXPECT_NE(first.find("ACME"), std::string::npos);
        EXPECT_NE(first.find("Li Wei"), std::string::npos);
        EXPECT_NE(first.find(" UTC+"), std::string::npos) << first;
        EXPECT_EQ(first.find("T2"), std::string::npos) << "no ISO time: " << first;
        size_t previous = 0;
        for (size_t i = 0; i < 20; ++i) {
            SCOPED_TRACE(i);
            const size_t row = first.find(macOf(i));
            ASSERT_NE(row, std::string::npos) << first;
            EXPECT_GT(row, previous) << "by address";
            previous = row;
            const std::string line = first.substr(row, first.find('\n', row) - row);
            EXPECT_NE(line.find(ipOf(i)), std::string::npos) << line;
            EXPECT_EQ(line.find("⚠") != std::string::npos, i == 4) << line;
        }

        // Then the blocks: each whole on a page, its rows after its heading,
        // at least two a page; units with the values; signatures at the end.
        std::vector<size_t> pageOf(20, 0);
        for (size_t k = 1; k < count; ++k) {
            const std::string& page = pages[k];
            const std::vector<std::string> lines = Lines(page);
            const size_t headings = Count(page, std::string(c.moduleHeading) + " ");
            const size_t rows = Count(page, c.moduleRow);
            EXPECT_EQ(rows, headings) << "a block split at page " << k + 1 << ":\n" << page;
            if (headings > 0) {
                EXPECT_NE(lines.front().find(c.moduleHeading), std::string::npos)
                    << "page " << k + 1 << " starts without a heading:\n"
                    << page;
                EXPECT_NE(page.find("°C"), std::string::npos);
                EXPECT_NE(page.find("%RH"), std::string::npos);
            }
            if (k + 1 < count) {
                EXPECT_GE(headings, 2u) << "page " << k + 1;
            }
            for (size_t i = 0; i < 20; ++i) {
                const std::string heading =
                    std::string(c.moduleHeading) + " " + std::to_string(i + 1) + " / 20";
                if (page.find(heading) == std::string::npos)
                    continue;
                EXPECT_EQ(pageOf[i], 0u) << "module " << i + 1 << " twice";
                pageOf[i] = k;
                EXPECT_NE(page.find(macOf(i)), std::string::npos);
            }
        }
        for (size_t i = 0; i < 20; ++i)
            EXPECT_NE(pageOf[i], 0u) << "module " << i + 1 << " has no block";
        EXPECT_NE(pages.back().find(c.technician), std::string::npos) << pages.back();
        EXPECT_NE(pages.back().find(c.customer), std::string::npos) << pages.back();
    }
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
    // Nothing typed: the hand-over's fields are there, empty; the PDF's language is English.
    for (const char* key : {"site", "customer", "technician"})
        EXPECT_EQ(doc[key], "") << key;
    EXPECT_EQ(doc["language"], "en");
    ASSERT_EQ(doc["modules"].size(), 3u) << "each MAC once, by address, the unheard one last";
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
        {"report", macOf(0), "--pdf", "x.pdf", "--lang", "de"},  // no such language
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
