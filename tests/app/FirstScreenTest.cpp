// What the window shows before and just after a module is chosen, and the
// texts that say what is allowed: the pages' start-up values shown but not
// taking input until a module's values are read, a refusal that names the
// allowed form and leaves once the value is fixed, a header that never wraps,
// the batch's bar counting its own modules, and the English of the texts that
// misled.

#include "PageTestSupport.h"

#include "BatchAddressDialog.h"
#include "UiLanguage.h"

#include <QLabel>
#include <QProgressBar>
#include <QTranslator>
#include <QTreeView>

#include <gtest/gtest.h>

namespace velqor::apptest {
namespace {

// Drives the window through the PageTest helpers and compares the state of its controls and the
// exact text of its information area before a module is chosen, after the choice and after a read.
// Input opens page by page: choosing a module opens the network page, while the device page waits
// for its own read. A refusal lives in the log only until the faulty value is mended or another
// action writes its own lines. Controls are found by object name, so a renamed control fails here
// as surely as a changed text. The English test needs no window, only translators installed into
// the application.
class FirstScreen : public PageTest {};

// Every control of a page that shows a value.
std::vector<QWidget*> ValueControls(QWidget& page) {
    std::vector<QWidget*> controls;
    // An editable combo box owns a line edit as its child; it is skipped here because the combo
    // itself is added below and the inner edit would be counted twice.
    for (auto* edit : page.findChildren<QLineEdit*>())
        if (!qobject_cast<QComboBox*>(edit->parentWidget()))
            controls.push_back(edit);
    for (auto* combo : page.findChildren<QComboBox*>())
        controls.push_back(combo);
    return controls;
}

TEST_F(FirstScreen, PagesShowTheirStartUpValuesDisabledUntilAModulesValuesAreRead) {
    ASSERT_NO_FATAL_FAILURE(Open(Modules(2)));
    EXPECT_EQ(Net<QLineEdit>("staticIpEdit")->text(), "192.168.0.9");
    EXPECT_EQ(Net<QLineEdit>("macEdit")->text(), "0A-1B-2C-00-00-00");
    EXPECT_EQ(Net<QLineEdit>("server8LocalPortEdit")->text(), "2007");
    // Both pages are cast to QWidget* so that one list can hold the two different page types.
    for (QWidget* page : {static_cast<QWidget*>(window->networkPage()),
                          static_cast<QWidget*>(window->devicePage())})
        for (QWidget* control : ValueControls(*page))
            EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    // The buttons stay: each says what to do first.
    EXPECT_TRUE(Net<QPushButton>("configureButton")->isEnabled());

    Search();
    // The choice alone brings in the network record, so the two loops after it expect opposite
    // states on the two pages.
    ASSERT_NO_FATAL_FAILURE(Choose(Module(1).mac));
    for (QWidget* control : ValueControls(*window->networkPage()))
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
    for (QWidget* control : ValueControls(*window->devicePage()))
        EXPECT_FALSE(control->isEnabled())
            << "not read yet: " << control->objectName().toStdString();

    ShowTab(1);
    Click(Device<QPushButton>("readButton"));
    ASSERT_TRUE(LogReads("读取设备参数...\r\n读取设备参数成功！\r\n"));
    // Checked only after the success line: the values read open the controls, not the click on the
    // button.
    for (QWidget* control : ValueControls(*window->devicePage()))
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
}

TEST_F(FirstScreen, ARefusalSaysWhatIsAllowedAndLeavesOnceTheValueIsFixed) {
    ASSERT_NO_FATAL_FAILURE(OpenAndChoose(Modules(1), 0));
    struct Case {
        const char* edit;
        const char* bad;
        const char* good;
        std::string lines;
    };
    // Each bad value breaks one limit: 300 is above 255 for an octet, 70000 above 65535 for a
    // port. The expected text has two lines, the refusal and then the allowed form.
    const Case networkCases[] = {
        {"staticIpEdit", "192.168.0.300", "192.168.0.30",
         "不合格的静态IP地址格式!!!\r\n应为四个 0 到 255 的数，以点分隔，如 192.168.0.9\r\n"},
        {"modbusTcpLocalPortEdit", "70000", "7000",
         "不合格的端口号: ModBus-TCP 本地端口!!!\r\n应为 0 到 65535 的整数\r\n"},
    };
    for (const Case& c : networkCases) {
        SCOPED_TRACE(c.edit);
        auto* edit = Net<QLineEdit>(c.edit);
        // Kept so that the value read from the module can be put back at the end of the round, and
        // the next case then meets its own bad value alone.
        const QString before = edit->text();
        Type(edit, c.bad);
        Click(Net<QPushButton>("configureButton"));
        ASSERT_TRUE(LogReads(c.lines));
        Type(edit, c.good);
        // An empty log is the whole expectation: the refused click wrote nothing besides the
        // refusal, so nothing may remain once the value is good.
        EXPECT_TRUE(LogReads("")) << "fixed: the refusal leaves";
        Type(edit, before);
    }

    ShowTab(1);
    Click(Device<QPushButton>("readButton"));
    ASSERT_TRUE(LogReads("读取设备参数...\r\n读取设备参数成功！\r\n"));
    auto* lower = Device<QLineEdit>("tempLowerEdit");
    Type(lower, "abc");
    Click(Device<QPushButton>("writeButton"));
    ASSERT_TRUE(LogReads("不合格的数值: 温度下限值!!!\r\n应为十进制数，如 25.25、-0.5 或 30\r\n"));
    // Different text, still no number: an edit alone must not remove the refusal, only an edit
    // that mends the value.
    Type(lower, "xy");
    EXPECT_TRUE(LogReads("不合格的数值: 温度下限值!!!\r\n应为十进制数，如 25.25、-0.5 或 30\r\n"))
        << "still not a number: the refusal stays";
    // Another action clears it; a fix typed later leaves that action's lines.
    Click(Device<QPushButton>("readButton"));
    ASSERT_TRUE(LogReads("读取设备参数...\r\n读取设备参数成功！\r\n"));
    // The refusal was already replaced by the read's lines, so mending the value now must not wipe
    // a log that belongs to another action.
    Type(lower, "12.5");
    EXPECT_TRUE(LogReads("读取设备参数...\r\n读取设备参数成功！\r\n"));
}

TEST_F(FirstScreen, TheHeaderStaysOneLineAndKeepsItsWholeTextInItsTooltip) {
    ASSERT_NO_FATAL_FAILURE(Open(std::nullopt));
    auto* header = Child<QLabel>(*window, "moduleHeader");
    ASSERT_NE(header, nullptr);
    EXPECT_FALSE(header->wordWrap());
    const int height = header->height();
    // The narrowest width the layout allows is where a wrapping label would grow taller; the
    // height taken before serves as the measure.
    window->resize(window->minimumSizeHint().width(), window->height());
    QCoreApplication::processEvents();
    EXPECT_EQ(header->height(), height);
    EXPECT_EQ(header->text(), "当前设备：未选择（双击设备列表中的设备）");
    EXPECT_TRUE(header->toolTip().contains(header->text()));
}

TEST_F(FirstScreen, TheBatchsBarCountsTheModulesOfTheRunBeforeItStarts) {
    ASSERT_NO_FATAL_FAILURE(Open(Modules(3)));
    Search();
    Child<QTreeView>(*window, "deviceList")->selectAll();
    Click(Child<QPushButton>(*window, "batchButton"));
    BatchAddressDialog* dialog = window->batchDialog();
    ASSERT_NE(dialog, nullptr);
    auto* bar = Child<QProgressBar>(*dialog, "progressBar");
    // The maximum comes from the three selected rows and is set as the dialog opens, before any
    // module has been worked on.
    EXPECT_EQ(bar->maximum(), 3);
    EXPECT_EQ(bar->text(), "0 / 3");
}

TEST(EnglishTexts, SayWhatTheControlsDo) {
    TestApp();
    QTranslator windowTexts;
    QTranslator qtTexts;
    ASSERT_TRUE(InstallUiLanguage(TestApp(), UiLanguage::English, windowTexts, qtTexts));
    // A translation is found by context and source together, which is why "无" is looked up under
    // two contexts. When there is no entry, translate() returns the Chinese source, so a missing
    // text fails the comparison as well.
    const struct {
        const char* context;
        const char* source;
        const char* english;
    } cases[] = {
        {"NetworkPage", "载入默认", "Factory reset..."},
        {"DevicePage", "无", "None"},
        {"ReportPdf", "无", "None"},
        {"DeviceListModel", "IP %1 不在本机任何网卡的子网内：从这里可能连不上此设备",
         "IP %1: no adapter of this computer is in its subnet: it may not be reachable from "
         "here"},
        {"OutcomeText", "应为 %1 到 %2 的整数", "a whole number from %1 to %2"},
        {"OutcomeText", "应为十进制数，如 25.25、-0.5 或 30",
         "a decimal number such as 25.25, -0.5 or 30"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QCoreApplication::translate(c.context, c.source).toStdString(), c.english)
            << c.source;
    // Removed so that tests run later in the same process see the source texts again.
    QCoreApplication::removeTranslator(&windowTexts);
    QCoreApplication::removeTranslator(&qtTexts);
}

} // namespace
} // namespace velqor::apptest
