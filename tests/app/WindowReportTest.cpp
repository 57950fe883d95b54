// The commissioning report from the window: of the list's selection, read
// afresh and checked over Modbus-TCP, as a PDF in the window's language; and
// of a batch's modules at its end, at their new addresses.

#include "PageTestSupport.h"

#include "BatchAddressDialog.h"

#include "JsonDocument.h"
#include "ModbusServer.h"
#include "TextParsers.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeView>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace velqor::apptest {
namespace {

using namespace std::chrono_literals;

// Drives the window from a list selection or a batch run to a saved report, then opens the saved
// file to check what it says. The fixture starts simulated modules, selects their rows and gives
// the window file dialogs that answer with a preset path, so a test sets saveAs before it asks for
// a report. The end of the work shows only in the info area, so the file is read after the saved
// line has appeared. A PDF is checked through its extracted text, a JSON report field by field.
std::string ReadAll(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class WindowReport : public PageTest {
protected:
    // Runs before SetUp and before a window exists, so INI settings at user scope go to this
    // test's temporary folder. The folder member is already constructed when this body runs.
    WindowReport() {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
    }
    // Modules that serve Modbus-TCP, listed and all selected.
    void OpenAndSelect(size_t count) {
        sim::SimOptions options = Modules(count);
        options.modbus = true;
        ASSERT_NO_FATAL_FAILURE(Open(options));
        Search();
        Child<QTreeView>(*window, "deviceList")->selectAll();
        window->useFileDialogs(files);
    }
    void TriggerMenu(const char* name) {
        auto* list = Child<QTreeView>(*window, "deviceList");
        const QPoint at = list->visualRect(list->model()->index(0, 0)).center();
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        // sendEvent delivers the event before it returns, so the menu can be looked up right
        // after. This relies on the menu opening without a nested loop, which would hold the test
        // here.
        QCoreApplication::sendEvent(list->viewport(), &click);
        auto* menu = window->findChild<QMenu*>("deviceListMenu");
        ASSERT_NE(menu, nullptr);
        auto* action = menu->findChild<QAction*>(name);
        ASSERT_NE(action, nullptr) << name;
        action->trigger();
        // Triggering the action from code leaves the popup open, so it is closed by hand.
        menu->close();
    }
    bool Saved() { return InfoAreaText(*window).contains("已保存报告到 "); }

    QTemporaryDir folder;
    AnsweringFileDialogs files;
};

TEST_F(WindowReport, TheSelectionsReportIsAPdfNamingEachModulesMacAndIp) {
    ASSERT_NO_FATAL_FAILURE(OpenAndSelect(3));
    if (QFontDatabase::families().isEmpty())
        GTEST_SKIP() << "no font to draw the PDF with";
    files.saveAs = folder.filePath("site.pdf");
    ASSERT_NO_FATAL_FAILURE(TriggerMenu("reportAction"));
    ASSERT_TRUE(WaitFor([&] { return Saved(); }, 20s)) << InfoAreaText(*window).toStdString();
    EXPECT_EQ(files.captions, std::vector<QString>{"保存调试报告"});
    EXPECT_TRUE(InfoAreaText(*window).contains("3 个设备，3 个应答Modbus-TCP"))
        << InfoAreaText(*window).toStdString();
    const QString text = folder.filePath("site.txt");
    // The result is 0 only if pdftotext was found and could read the file. The single quotes keep
    // a path with spaces in one piece.
    ASSERT_EQ(std::system(("pdftotext '" + files.saveAs + "' '" + text + "'").toUtf8()), 0)
        << "pdftotext (Debian: poppler-utils) could not read the PDF";
    const std::string words = ReadAll(text);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NE(words.find(MacDashedText(Module(i).mac)), std::string::npos) << words;
        EXPECT_NE(words.find(FormatDottedQuad(Module(i).address)), std::string::npos) << words;
    }
}

TEST_F(WindowReport, ABatchsReportListsItsModulesAtTheirNewAddresses) {
    ASSERT_NO_FATAL_FAILURE(OpenAndSelect(2));
    Click(Child<QPushButton>(*window, "batchButton"));
    BatchAddressDialog* dialog = window->batchDialog();
    ASSERT_NE(dialog, nullptr);
    auto* report = Child<QPushButton>(*dialog, "reportButton");
    ASSERT_NE(report, nullptr);
    EXPECT_FALSE(report->isEnabled()) << "nothing was run yet";
    Type(Child<QLineEdit>(*dialog, "firstIpEdit"), "192.168.0.51");
    Click(Child<QPushButton>(*dialog, "startButton"));
    ASSERT_TRUE(WaitFor(
        [&] { return Child<QLabel>(*dialog, "summaryLabel")->text().startsWith("结束"); }, 30s));
    ASSERT_TRUE(report->isEnabled());

    // The name ending in .json gives a report that can be parsed, where the .pdf name above gave a
    // PDF.
    files.saveAs = folder.filePath("batch.json");
    Click(report);
    ASSERT_TRUE(WaitFor([&] { return Saved(); }, 20s)) << InfoAreaText(*window).toStdString();
    const formats::Json doc = formats::ParseJson(ReadAll(files.saveAs), "report");
    EXPECT_EQ(doc["format"], 1);
    EXPECT_TRUE(doc["tool"].get<std::string>().starts_with("velqor ")) << doc["tool"];
    ASSERT_EQ(doc["modules"].size(), 2u);
    std::vector<std::string> ips;
    for (const formats::Json& m : doc["modules"]) {
        ips.push_back(m["staticIp"]);
        // The address in use equals the configured one, so the entry describes the module after
        // its move.
        EXPECT_EQ(m["ip"], m["staticIp"]);
        EXPECT_EQ(m["modbusCheck"]["outcome"], "answers") << m.dump();
        EXPECT_EQ(m["modbusCheck"]["ip"], m["staticIp"]);
    }
    // Sorted because the order of the modules in the report is not part of this check.
    std::sort(ips.begin(), ips.end());
    EXPECT_EQ(ips, (std::vector<std::string>{"192.168.0.51", "192.168.0.52"}));
}

} // namespace
} // namespace velqor::apptest
