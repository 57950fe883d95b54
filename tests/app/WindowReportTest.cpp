// The commissioning report from the window: of the list's selection, read
// afresh and checked over Modbus-TCP, as a PDF in the window's language; and
// of a batch's modules at its end, at their new addresses.

#include "PageTestSupport.h"

#include "BatchAddressDialog.h"
#include "HandoverDialog.h"

#include "CommissioningReport.h"
#include "JsonDocument.h"
#include "ModbusServer.h"
#include "ReportPdf.h"
#include "TextParsers.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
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

// The stream is opened in binary mode, so the bytes come back as they were written, with no
// translation of line ends. A path that cannot be opened gives an empty string instead of an
// error, so the failure first shows in the caller's search or parse.
std::string ReadAll(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The tests build on one order of steps: OpenAndSelect, the answer for the save dialog in
// files.saveAs, TriggerMenu, HandOver, and then a wait for Saved. The PDF is turned back into text
// with pdftotext before it is searched; the JSON is parsed directly.
class WindowReport : public PageTest {
protected:
    // Members are built before this body runs, so folder already has its path here. User-scope INI
    // settings then go to a folder of this test's own, and nothing kept by one case can prefill
    // the question in another.
    WindowReport() {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
    }
    // Modules that serve Modbus-TCP, listed and all selected.
    void OpenAndSelect(size_t count) {
        sim::SimOptions options = Modules(count);
        options.modbus = true;
        // A fatal assertion returns just from the function it stands in, hence the wrapper here
        // and around the calls to this helper: without it a failed start would run on into the
        // search.
        ASSERT_NO_FATAL_FAILURE(Open(options));
        Search();
        // selectAll takes in the rows that exist at that moment, so it has to follow the search.
        Child<QTreeView>(*window, "deviceList")->selectAll();
        window->useFileDialogs(files);
    }
    // Opens the list's context menu over the first row and triggers one of its actions by object
    // name. sendEvent delivers at once, so the menu has to exist when it returns; a menu run with
    // a blocking exec would hold the test at that line.
    void TriggerMenu(const char* name) {
        auto* list = Child<QTreeView>(*window, "deviceList");
        const QPoint at = list->visualRect(list->model()->index(0, 0)).center();
        // visualRect is in viewport coordinates, so both the event and its global position are
        // worked out from the viewport and not from the tree view around it.
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(list->viewport(), &click);
        auto* menu = window->findChild<QMenu*>("deviceListMenu");
        ASSERT_NE(menu, nullptr);
        auto* action = menu->findChild<QAction*>(name);
        ASSERT_NE(action, nullptr) << name;
        action->trigger();
        // The action was triggered without a click in the menu, which therefore does not close by
        // itself.
        menu->close();
    }
    // Looks through the whole information area, so a line left from an earlier report counts as
    // well. A test that saves twice needs a second sign.
    bool Saved() { return InfoAreaText(*window).contains("已保存报告到 "); }
    // The report's own question: who hands which site over to whom. Empty
    // texts keep what the dialog opened with.
    HandoverDialog* Asked() { return window->findChild<HandoverDialog*>("handoverDialog"); }
    // Waits for the question, fills in what was given and accepts it with OK. HandOver({}, "客户乙"),
    // for example, retypes the customer and leaves site and technician alone.
    void HandOver(const QString& site = {}, const QString& customer = {},
                  const QString& technician = {}) {
        ASSERT_TRUE(WaitFor([&] { return Asked() && Asked()->isVisible(); }));
        HandoverDialog* dialog = Asked();
        // Spelling out std::pair once settles the element type, const char* with QString, for the
        // two braced entries after it.
        for (const auto& [name, text] : {std::pair{"siteEdit", site},
                                         {"customerEdit", customer},
                                         {"technicianEdit", technician}})
            if (!text.isEmpty())
                Type(Child<QLineEdit>(*dialog, name), text);
        auto* buttons = Child<QDialogButtonBox>(*dialog, "buttons");
        Click(qobject_cast<QPushButton*>(buttons->button(QDialogButtonBox::Ok)));
    }

    QTemporaryDir folder;
    AnsweringFileDialogs files;
};

TEST_F(WindowReport, TheSelectionsReportIsAPdfNamingEachModulesMacAndIp) {
    ASSERT_NO_FATAL_FAILURE(OpenAndSelect(3));
    // QFontDatabase needs the application object, so this check comes after the window was opened.
    if (QFontDatabase::families().isEmpty())
        GTEST_SKIP() << "no font to draw the PDF with";
    files.saveAs = folder.filePath("site.pdf");
    ASSERT_NO_FATAL_FAILURE(TriggerMenu("reportAction"));
    ASSERT_NO_FATAL_FAILURE(HandOver("3号车间 <b>", "客户甲", "李工"));
    ASSERT_TRUE(WaitFor([&] { return Saved(); }, 20s)) << InfoAreaText(*window).toStdString();
    // Exactly one caption also means that the file was asked for once.
    EXPECT_EQ(files.captions, std::vector<QString>{"保存调试报告"});
    EXPECT_TRUE(InfoAreaText(*window).contains("3 个设备，3 个应答Modbus-TCP"))
        << InfoAreaText(*window).toStdString();
    const QString text = folder.filePath("site.txt");
    // The result is 0 only if the shell found pdftotext and it succeeded; a tool that is not
    // installed fails here, too. The quotes keep a path with spaces in one piece.
    ASSERT_EQ(std::system(("pdftotext '" + files.saveAs + "' '" + text + "'").toUtf8()), 0)
        << "pdftotext (Debian: poppler-utils) could not read the PDF";
    const std::string words = ReadAll(text);
    // In the window's language, with who and where as typed (plain text).
    EXPECT_NE(words.find("调试报告"), std::string::npos) << words;
    EXPECT_NE(words.find("3号车间 <b>"), std::string::npos) << words;
    EXPECT_NE(words.find("李工"), std::string::npos) << words;
    // By address, as velqorctl's: the list shows the newest answer first.
    size_t previous = 0;
    // Each MAC must stand further on in the text than the one before. A MAC that is not found
    // gives npos, the largest size_t, which would pass the "greater" check; the check against npos
    // catches it.
    for (size_t i = 0; i < 3; ++i) {
        const size_t at = words.find(MacDashedText(Module(i).mac));
        EXPECT_NE(at, std::string::npos) << words;
        EXPECT_GT(at, previous) << words;
        previous = at;
        EXPECT_NE(words.find(FormatDottedQuad(Module(i).address)), std::string::npos) << words;
    }

    // The next report asks again, with the answers given last time.
    files.saveAs = folder.filePath("site.json");
    ASSERT_NO_FATAL_FAILURE(TriggerMenu("reportAction"));
    // HandOver waits for the dialog itself, but the kept answers have to be read before it types
    // over them.
    ASSERT_TRUE(WaitFor([&] { return Asked() && Asked()->isVisible(); }));
    EXPECT_EQ(Child<QLineEdit>(*Asked(), "siteEdit")->text(), "3号车间 <b>");
    EXPECT_EQ(Child<QLineEdit>(*Asked(), "technicianEdit")->text(), "李工");
    ASSERT_NO_FATAL_FAILURE(HandOver({}, "客户乙"));
    // The first report may still have its "saved" line in the area, so the new file has to exist
    // as well.
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(files.saveAs) && Saved(); }, 20s))
        << InfoAreaText(*window).toStdString();
    const formats::Json doc = formats::ParseJson(ReadAll(files.saveAs), "report");
    EXPECT_EQ(doc["site"], "3号车间 <b>");
    EXPECT_EQ(doc["customer"], "客户乙");
    EXPECT_EQ(doc["technician"], "李工");
    EXPECT_EQ(doc["language"], "zh");
    ASSERT_EQ(doc["modules"].size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(doc["modules"][i]["mac"], MacDashedText(Module(i).mac)) << "by address";
}

TEST_F(WindowReport, AModulesNameIsDrawnAsPlainTextNeverAsMarkup) {
    // This case opens no window, and fonts and PDF drawing need the Qt application.
    TestApp();
    if (QFontDatabase::families().isEmpty())
        GTEST_SKIP() << "no font to draw the PDF with";
    formats::CommissioningReport report;
    report.time = "2026-12-31T22:20:47+00:00";
    report.site = "<i>yard</i>";
    formats::ReportModule module;
    module.entry.mac = Mac{0x02, 0, 0, 0, 0, 0x01};
    module.entry.addressText = "192.168.0.101";
    // Drawn as rich text, the tags would vanish, "&amp;" would become "&" and the image would
    // leave no text. The search below wants all of it back, character for character.
    module.entry.name = "<b>Hall</b> &amp; <img src=x>";
    report.modules = {module};
    const QString pdf = folder.filePath("plain.pdf");
    QFile out(pdf);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(ReportPdf(report));
    // Closing writes out what QFile still buffers, before another process reads the file.
    out.close();
    const QString text = folder.filePath("plain.txt");
    ASSERT_EQ(std::system(("pdftotext '" + pdf + "' '" + text + "'").toUtf8()), 0);
    const std::string words = ReadAll(text);
    EXPECT_NE(words.find("<b>Hall</b> &amp; <img src=x>"), std::string::npos) << words;
    EXPECT_NE(words.find("<i>yard</i>"), std::string::npos) << words;
    // The time loses its seconds and gets its offset spelled out: 22:20:47+00:00 is drawn as 22:20
    // UTC+00:00.
    EXPECT_NE(words.find("2026-12-31 22:20 UTC+00:00"), std::string::npos) << words;
}

TEST_F(WindowReport, ACancelledQuestionMakesNoReport) {
    ASSERT_NO_FATAL_FAILURE(OpenAndSelect(1));
    files.saveAs = folder.filePath("never.csv");
    ASSERT_NO_FATAL_FAILURE(TriggerMenu("reportAction"));
    ASSERT_TRUE(WaitFor([&] { return Asked() && Asked()->isVisible(); }));
    Asked()->reject();
    // Lets anything the rejected dialog has queued run first, so that a save dialog opened late
    // would still be noticed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(files.captions.empty()) << "no file asked for";
    EXPECT_FALSE(QFile::exists(files.saveAs));
}

TEST_F(WindowReport, ABatchsReportListsItsModulesAtTheirNewAddresses) {
    ASSERT_NO_FATAL_FAILURE(OpenAndSelect(2));
    Click(Child<QPushButton>(*window, "batchButton"));
    BatchAddressDialog* dialog = window->batchDialog();
    ASSERT_NE(dialog, nullptr);
    auto* report = Child<QPushButton>(*dialog, "reportButton");
    ASSERT_NE(report, nullptr);
    EXPECT_FALSE(report->isEnabled()) << "nothing was run yet";
    // Only the first address is typed. The batch counts on from it, so the two modules end at .51
    // and .52.
    Type(Child<QLineEdit>(*dialog, "firstIpEdit"), "192.168.0.51");
    Click(Child<QPushButton>(*dialog, "startButton"));
    ASSERT_TRUE(WaitFor(
        [&] { return Child<QLabel>(*dialog, "summaryLabel")->text().startsWith("结束"); }, 30s));
    ASSERT_TRUE(report->isEnabled());

    files.saveAs = folder.filePath("batch.json");
    Click(report);
    ASSERT_NO_FATAL_FAILURE(HandOver());
    ASSERT_TRUE(WaitFor([&] { return Saved(); }, 20s)) << InfoAreaText(*window).toStdString();
    const formats::Json doc = formats::ParseJson(ReadAll(files.saveAs), "report");
    EXPECT_EQ(doc["format"], 1);
    EXPECT_TRUE(doc["tool"].get<std::string>().starts_with("velqor ")) << doc["tool"];
    ASSERT_EQ(doc["modules"].size(), 2u);
    std::vector<std::string> ips;
    for (const formats::Json& m : doc["modules"]) {
        ips.push_back(m["staticIp"]);
        // The list was filled before the batch ran, so these checks fail if the report repeats the
        // addresses found then.
        EXPECT_EQ(m["ip"], m["staticIp"]);
        EXPECT_EQ(m["modbusCheck"]["outcome"], "answers") << m.dump();
        EXPECT_EQ(m["modbusCheck"]["ip"], m["staticIp"]);
    }
    // Which module got which address is not the point here. Sorting as text is enough, as the two
    // differ in their last digit alone.
    std::sort(ips.begin(), ips.end());
    EXPECT_EQ(ips, (std::vector<std::string>{"192.168.0.51", "192.168.0.52"}));
}

} // namespace
} // namespace velqor::apptest
