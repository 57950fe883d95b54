// The main window as it comes up, its controls, pages, About box and ways out.

#include "AppTestSupport.h"

#include "AboutDialog.h"
#include "DeviceListModel.h"
#include "InstructionText.h"

#include "DevicePage.h"
#include "NetworkPage.h"
#include "Text936.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

namespace velqor::apptest {
namespace {

using WindowStart = WindowTest;

TEST_F(WindowStart, ShowsInstructionsEmptyListFirstTabAndLocalInformation) {
    EXPECT_EQ(window->infoLog().text(), INSTRUCTION_TEXT);
    // The encoding gives no value when a character has no place in the code page, so that is ruled
    // out before the size is read. The size counts encoded bytes, not characters.
    const auto cp936 = EncodeCp936(INSTRUCTION_TEXT);
    ASSERT_TRUE(cp936);
    EXPECT_EQ(cp936->size(), 264u);
    ASSERT_TRUE(WaitFor([&] { return InfoAreaText(*window) == Shown(INSTRUCTION_TEXT); }));

    auto* list = Child<QTreeView>(*window, "deviceList");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->model()->rowCount(), 0);
    const QStringList headers{"设备IP", "设备名称", "MAC地址", "固件版本", "网卡", "温度", "湿度"};
    // Settles the count before the loop, so a column added or dropped is reported once, as such.
    ASSERT_EQ(list->model()->columnCount(), headers.size());
    for (int c = 0; c < headers.size(); ++c)
        EXPECT_EQ(list->model()->headerData(c, Qt::Horizontal).toString(), headers[c]);
    // Several rows for a batch; double-click and Enter still read one.
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);

    auto* tabs = Child<QTabWidget>(*window, "pageTabs");
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), "网络参数");
    EXPECT_EQ(tabs->tabText(1), "设备参数");
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_TRUE(window->networkPage()->isVisible());
    // A tab widget shows one page at a time, so the second page exists but stays hidden.
    EXPECT_FALSE(window->devicePage()->isVisible());

    auto* port = Child<QLineEdit>(*window, "portEdit");
    auto* address = Child<QLineEdit>(*window, "localAddressEdit");
    EXPECT_EQ(port->text(), "1901");
    EXPECT_TRUE(port->isReadOnly());
    // The namespace has nothing but loopback.
    EXPECT_EQ(address->text(), "127.0.0.1");
    EXPECT_TRUE(address->isReadOnly());

    // Above the pages, the module they work on: none yet.
    auto* header = Child<QLabel>(*window, "moduleHeader");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->text(), "当前设备：未选择（双击设备列表中的设备）");
    // The text alone would also pass for a label pushed out of the window or lying under another
    // control, so its place is checked too.
    EXPECT_TRUE(window->rect().contains(header->geometry()));
    for (QWidget* other : std::initializer_list<QWidget*>{tabs, list, port, address})
        EXPECT_FALSE(header->geometry().intersects(other->geometry()))
            << other->objectName().toStdString();

    EXPECT_EQ(window->windowTitle(), "Velqor");
    // Opens showing both pages whole, and grows.
    for (QWidget* page : {static_cast<QWidget*>(window->networkPage()),
                          static_cast<QWidget*>(window->devicePage())}) {
        // A page smaller than its minimum size hint would have controls squeezed or cut off.
        EXPECT_GE(page->width(), page->minimumSizeHint().width())
            << page->objectName().toStdString();
        EXPECT_GE(page->height(), page->minimumSizeHint().height())
            << page->objectName().toStdString();
    }
    EXPECT_GT(window->maximumSize().width(), window->width());
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(window->windowIcon().isNull());
    // A default Mac stands for "no module chosen".
    EXPECT_TRUE(window->chosen().selectedDeviceMac == Mac{});
    EXPECT_TRUE(boxes.boxes.empty());
    // The transport already receives when the window opens, before any search.
    EXPECT_TRUE(window->exchange().transport().receiving());
}

TEST_F(WindowStart, LeavesTheAddressEmptyWhenTheHostHasNone) {
    RecordingBoxes otherBoxes;
    // Hands the window a list of host addresses with nothing in it. The field must then stay empty
    // and not fall back to loopback or to text of its own.
    auto bare = OpenWindow(otherBoxes, [] { return std::vector<net::HostAddress>{}; });
    EXPECT_TRUE(Child<QLineEdit>(*bare, "localAddressEdit")->text().isEmpty());
}

// The width is split into eleven parts, three for each of the first three columns and two for the
// fourth, rounded down.
TEST(DeviceListColumns, SplitTheClientWidthThreeThreeThreeTwo) {
    struct Case {
        int width;
        std::array<int, 4> expected;
    };
    // The multiplication comes before the division: 356 * 3 / 11 is 97, while 356 / 11 * 3 would
    // give 96. Likewise 10 * 3 / 11 is 2 and not 0. Rounding down can leave pixels over: 97 + 97 +
    // 97 + 64 is 355 of 356. In the last case 818181 keeps its low 16 bits, 31749, and 545454
    // keeps 21166.
    const Case cases[] = {
        {440, {120, 120, 120, 80}},
        {356, {97, 97, 97, 64}},
        {10, {2, 2, 2, 1}},
        {0, {0, 0, 0, 0}},
        // Taken as unsigned 16-bit values: 818181 and 545454 wrap.
        {3000000, {818181 & 0xFFFF, 818181 & 0xFFFF, 818181 & 0xFFFF, 545454 & 0xFFFF}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceListColumnWidths(c.width), c.expected) << c.width;
}

// The adapter column keeps the room for its names; the four others share the
// rest of the client width as they always did, and at the first size a whole
// MAC fits.
TEST_F(WindowStart, SizesTheColumnsFromTheListsClientWidth) {
    auto* list = Child<QTreeView>(*window, "deviceList");
    const QHeaderView* header = list->header();
    const int adapter = header->sectionSize(ADAPTER_COLUMN);
    EXPECT_GE(adapter, list->fontMetrics().horizontalAdvance("enp0s31f6"));
    // The room the viewport would have without scroll bars, so the sum does not depend on whether
    // one is shown.
    const int client = list->maximumViewportSize().width();
    // The adapter column also takes what the division leaves over.
    std::array<int, 4> shown{};
    for (int c = 0; c < 4; ++c)
        shown[static_cast<size_t>(c)] = header->sectionSize(c);
    // The width that was divided cannot be read back, so it is searched for. If 356 was shared,
    // the four columns take 355 and the adapter column gets 1 more, so leftOver = 1 finds the
    // match. Four rounded-down columns lose less than one pixel each, so the bound of 11 is ample.
    bool shared = false;
    for (int leftOver = 0; leftOver < 11 && !shared; ++leftOver)
        shared = DeviceListColumnWidths(client - adapter + leftOver) == shown;
    EXPECT_TRUE(shared) << shown[0] << " " << shown[1] << " " << shown[2] << " " << shown[3];
    // The adapter column ends exactly at the right edge: no gap, and nothing to scroll to.
    EXPECT_EQ(header->sectionPosition(ADAPTER_COLUMN) + adapter, client);
    // The column shows a MAC as twelve hex digits without separators. D serves as a wide digit,
    // and the 8 pixels allow for the space around the text.
    EXPECT_GE(header->sectionSize(MAC_COLUMN),
              list->fontMetrics().horizontalAdvance("DDDDDDDDDDDD") + 8);
}

TEST_F(WindowStart, CreatesBothPagesAsTheTabsOfTheTabControl) {
    auto* tabs = Child<QTabWidget>(*window, "pageTabs");
    // Compares pointers, so the tabs must hold the very pages the window hands out, in this order.
    EXPECT_EQ(tabs->widget(0), window->networkPage());
    EXPECT_EQ(tabs->widget(1), window->devicePage());
    EXPECT_EQ(window->networkPage()->objectName(), "networkPage");
    EXPECT_EQ(window->devicePage()->objectName(), "devicePage");
}

TEST_F(WindowStart, SwitchingTabsShowsOnePageAndKeepsBoth) {
    auto* tabs = Child<QTabWidget>(*window, "pageTabs");
    // Marks the page: if switching tabs built it anew, this text would be gone at the end.
    window->networkPage()->setMacText("02-00-00-00-00-07");
    // Clicks the tab itself, as a user does, where setCurrentIndex would bypass the tab bar.
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_FALSE(window->networkPage()->isVisible());
    EXPECT_TRUE(window->devicePage()->isVisible());
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(0).center());
    EXPECT_TRUE(window->networkPage()->isVisible());
    EXPECT_FALSE(window->devicePage()->isVisible());
    EXPECT_EQ(window->networkPage()->macText(), "02-00-00-00-00-07");
}

TEST_F(WindowStart, EveryControlHasTheAccessibleNameOfItsLabel) {
    const std::pair<const char*, const char*> names[] = {
        {"localAddressEdit", "本机IP"}, {"portEdit", "端口"},       {"searchButton", "搜索"},
        {"deviceList", "设备列表"},     {"infoArea", "信息提示区"},
    };
    for (const auto& [object, name] : names) {
        QWidget* w = Child<QWidget>(*window, object);
        ASSERT_NE(w, nullptr) << object;
        EXPECT_EQ(w->accessibleName(), QString::fromUtf8(name)) << object;
    }
    // The buddy is the control that gets the focus when the label's shortcut key is pressed.
    EXPECT_EQ(Child<QLabel>(*window, "deviceListLabel")->buddy(),
              Child<QWidget>(*window, "deviceList"));
    EXPECT_EQ(Child<QLabel>(*window, "infoAreaLabel")->buddy(),
              Child<QWidget>(*window, "infoArea"));
}

TEST_F(WindowStart, TypedTextIsUpperCasedAndLostAtTheNextRefresh) {
    auto* edit = Child<QPlainTextEdit>(*window, "infoArea");
    // The first refresh must be through before anything is typed, or it would overwrite the
    // letters and the test would fail by chance.
    ASSERT_TRUE(WaitFor([&] { return edit->toPlainText() == Shown(INSTRUCTION_TEXT); }));
    edit->setFocus();
    // Typing goes in at the cursor, and the check below looks at the end of the text.
    edit->moveCursor(QTextCursor::End);
    QTest::keyClicks(edit, "abc");
    EXPECT_TRUE(edit->toPlainText().endsWith("ABC")) << edit->toPlainText().toStdString();
    // The area is only a view of the log. What is typed there does not reach the log, which is why
    // the next refresh wipes it out.
    EXPECT_EQ(window->infoLog().text(), INSTRUCTION_TEXT);

    window->infoLog().refresh();
    EXPECT_TRUE(WaitFor([&] { return edit->toPlainText() == Shown(INSTRUCTION_TEXT); }));
}

TEST_F(WindowStart, LinesAppendedWithoutRefreshStayHidden) {
    auto* edit = Child<QPlainTextEdit>(*window, "infoArea");
    // The refresh shows text, and what was appended after it stays hidden.
    const auto showsOnly = [&](const QString& text) {
        EXPECT_TRUE(WaitFor([&] { return edit->toPlainText() == text; }));
        // The wait above ends as soon as the text fits; this pause catches a later change that
        // should not come.
        Settle(100ms);
        EXPECT_EQ(edit->toPlainText(), text);
    };
    // The log starts empty so the lines can be traced: A is appended and shown, B is appended
    // after the refresh and stays hidden.
    window->infoLog().clear();
    window->infoLog().append("A\r\n");
    window->infoLog().refresh();
    window->infoLog().append("B\r\n");
    showsOnly("A\n");
    // A clear does not take back a refresh that was asked for before it.
    window->infoLog().refresh();
    // The refresh has already taken the text as it was, A and B, though the area shows it later.
    // So the clear and the new line C are not seen until the next refresh.
    window->infoLog().clear();
    window->infoLog().append("C\r\n");
    showsOnly("A\nB\n");
    window->infoLog().refresh();
    EXPECT_TRUE(WaitFor([&] { return edit->toPlainText() == "C\n"; }));
}

TEST_F(WindowStart, AboutEntryOpensTheAboutBoxOnF1) {
    const QList<QAction*> actions = window->actions();
    const auto about = std::find_if(actions.begin(), actions.end(), [](QAction* a) {
        return a->text() == QStringLiteral("关于 Drovak_Setup(&A)...");
    });
    ASSERT_NE(about, actions.end());
    // With this policy a right click on the window offers its actions as a menu, so the entry can
    // be reached without the key.
    EXPECT_EQ(window->contextMenuPolicy(), Qt::ActionsContextMenu);
    EXPECT_EQ((*about)->shortcut(), QKeySequence(Qt::Key_F1));

    QString title, version, note, button;
    bool seen = false;
    // Set up before the key press, since the About box is modal and keyClick does not return until
    // it closes. The timer fires inside the box's own loop, copies the texts while the box exists,
    // and then clicks OK to end it.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<AboutDialog*>(QApplication::activeModalWidget());
        // If something else is modal, or nothing is, seen stays false and the assertion after the
        // key press reports it.
        if (!box)
            return;
        seen = true;
        title = box->windowTitle();
        version = box->findChild<QLabel*>("versionLabel")->text();
        note = box->findChild<QLabel*>("noteLabel")->text();
        auto* ok = box->findChild<QPushButton*>("okButton");
        button = ok->text();
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    // A window shortcut takes effect only in the active window.
    window->activateWindow();
    QTest::keyClick(window.get(), Qt::Key_F1);
    ASSERT_TRUE(seen);
    EXPECT_EQ(title, "关于 Velqor");
    EXPECT_EQ(version, "Velqor V1.1");
    EXPECT_FALSE(note.isEmpty());
    EXPECT_EQ(button, "确定");
    EXPECT_TRUE(window->isVisible());
}

TEST_F(WindowStart, EnterInAnEditKeepsTheWindowOpen) {
    for (const char* name : {"localAddressEdit", "portEdit"}) {
        // Return and the keypad's Enter are different keys in Qt, so both are tried.
        QTest::keyClick(Child<QWidget>(*window, name), Qt::Key_Return);
        QTest::keyClick(Child<QWidget>(*window, name), Qt::Key_Enter);
    }
    // The list is still empty here, so Enter has no row to read and must not fall through to
    // closing the window.
    QTest::keyClick(Child<QWidget>(*window, "deviceList"), Qt::Key_Return);
    EXPECT_TRUE(window->isVisible());
    // An Enter taken as accepting the window would leave another result, even if the window were
    // shown again.
    EXPECT_EQ(window->result(), 0);
    EXPECT_TRUE(window->exchange().transport().receiving());
}

// Esc would throw away the list and every value read: it closes nothing.
TEST_F(WindowStart, EscapeKeepsTheWindowOpen) {
    // A key that a control does not use is passed up to its parents, so Esc can reach the window
    // from each of these. The field tried next does the same from inside a page.
    for (const char* name : {"localAddressEdit", "deviceList", "infoArea"})
        QTest::keyClick(Child<QWidget>(*window, name), Qt::Key_Escape);
    QTest::keyClick(Child<QWidget>(*window->networkPage(), "staticIpEdit"), Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->exchange().transport().receiving());
}

// The close box and Ctrl+Q: every way out closes the slots, joins the receiver
// and closes the receiving endpoint.
TEST_F(WindowStart, CtrlQClosesTheWindowAndTheTransport) {
    // Opens the slots first and makes sure there are some. Otherwise the list of bound interfaces
    // would be empty from the start, and the last check would prove nothing.
    window->exchange().refreshAdapterSlots(net::ListHostAddresses());
    ASSERT_FALSE(window->exchange().transport().boundInterfaceNames().empty());
    window->activateWindow();
    // Sent to an edit and not to the window, as the shortcut has to work while a field has the
    // focus.
    QTest::keyClick(Child<QWidget>(*window, "localAddressEdit"), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->exchange().transport().receiving());
    EXPECT_TRUE(window->exchange().transport().boundInterfaceNames().empty());
}

// main runs no loop of its own: the window, the only one, ends the application's
// loop when it closes.
TEST_F(WindowStart, CtrlQEndsTheApplicationsLoop) {
    // exec blocks until the loop ends, so the key press is scheduled beforehand and runs inside
    // the loop. Tied to the window, the call is dropped if the window goes first.
    QTimer::singleShot(0, window.get(), [this] {
        window->activateWindow();
        QTest::keyClick(Child<QWidget>(*window, "localAddressEdit"), Qt::Key_Q,
                        Qt::ControlModifier);
    });
    // Only fires when the loop does not end; goes with guard when it does.
    QObject guard;
    QTimer::singleShot(WAIT, &guard, [] { QCoreApplication::exit(1); });
    // 0 means that closing the window ended the loop; the fallback timer would make it 1, so a
    // loop that does not end fails the test and does not hang it.
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->exchange().transport().receiving());
}

TEST_F(WindowStart, TheCloseBoxClosesTheWindowAndTheTransport) {
    window->exchange().refreshAdapterSlots(net::ListHostAddresses());
    ASSERT_FALSE(window->exchange().transport().boundInterfaceNames().empty());
    // close() sends the same close event as the title bar's box, a different way in from Ctrl+Q
    // that must release the same things.
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->exchange().transport().receiving());
    EXPECT_TRUE(window->exchange().transport().boundInterfaceNames().empty());
}

} // namespace
} // namespace velqor::apptest
