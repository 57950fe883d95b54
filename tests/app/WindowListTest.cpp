// The device list in the window, against simulated modules: sorting and
// filtering leave the chosen module chosen, a double-click reads the module of
// the row clicked however the list is ordered, the adapter column, copying from
// the row's menu, saving the list, and the window growing.

#include "PageTestSupport.h"

#include "DeviceListModel.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace velqor::apptest {
namespace {

class WindowList : public PageTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Open(Modules(3)));
        list = Child<QTreeView>(*window, "deviceList");
        header = Child<QLabel>(*window, "moduleHeader");
        Search();
    }

    void ClickHeader(int column) {
        QHeaderView* h = list->header();
        const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2,
                        h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
    }
    // The IP column as the view shows it, top to bottom.
    QStringList ShownIps() const {
        QStringList ips;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            ips << list->model()->index(row, IP_COLUMN).data().toString();
        return ips;
    }
    void DoubleClickViewRow(int row) {
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }

    QTreeView* list = nullptr;
    QLabel* header = nullptr;
};

TEST_F(WindowList, SortingAndFilteringKeepTheChosenModuleChosen) {
    ASSERT_NO_FATAL_FAILURE(Choose(Module(1).mac));
    const QString chosenHeader = header->text();
    EXPECT_EQ(chosenHeader, "当前设备：192.168.0.102  温湿度模块-2  020000000002");
    PortListener wire;
    ASSERT_TRUE(wire.ok());

    // Newest on top until a header is clicked.
    EXPECT_EQ(ShownIps(), (QStringList{"192.168.0.103", "192.168.0.102", "192.168.0.101"}));
    ClickHeader(IP_COLUMN);
    EXPECT_EQ(ShownIps(), (QStringList{"192.168.0.101", "192.168.0.102", "192.168.0.103"}));
    ClickHeader(IP_COLUMN);
    EXPECT_EQ(ShownIps(), (QStringList{"192.168.0.103", "192.168.0.102", "192.168.0.101"}));
    // A third click gives the order back in which the modules answered.
    ClickHeader(NAME_COLUMN);
    ClickHeader(NAME_COLUMN);
    ClickHeader(NAME_COLUMN);
    EXPECT_EQ(list->header()->sortIndicatorSection(), -1);
    EXPECT_EQ(ShownIps(), (QStringList{"192.168.0.103", "192.168.0.102", "192.168.0.101"}));
    ClickHeader(MAC_COLUMN);
    EXPECT_EQ(ShownIps(), (QStringList{"192.168.0.101", "192.168.0.102", "192.168.0.103"}));
    EXPECT_EQ(window->chosen().selectedDeviceMac, Module(1).mac);
    EXPECT_EQ(header->text(), chosenHeader);

    // Filtered away, the chosen module stays chosen; the pages stay on it.
    QTest::keyClicks(Child<QLineEdit>(*window, "deviceFilterEdit"), "0.103");
    EXPECT_EQ(ShownIps(), QStringList{"192.168.0.103"});
    EXPECT_EQ(window->chosen().selectedDeviceMac, Module(1).mac);
    EXPECT_TRUE(window->chosen().netRecordIsChosenModules());
    EXPECT_EQ(header->text(), chosenHeader);
    // Nothing was read or written by sorting and filtering.
    EXPECT_TRUE(Requests(wire).empty());

    // A double-click reads the module of the row clicked, wherever the view put it.
    DoubleClickViewRow(0);
    EXPECT_EQ(window->chosen().selectedDeviceMac, Module(2).mac);
    ASSERT_TRUE(LogReads("读取参数...\r\n读取网络参数成功！\r\n"));
    Child<QLineEdit>(*window, "deviceFilterEdit")->clear();
    ClickHeader(IP_COLUMN);
    list->setFocus();
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(window->chosen().selectedDeviceMac, Module(0).mac);

    // A new search keeps the sort the user chose.
    Search();
    EXPECT_EQ(list->header()->sortIndicatorSection(), IP_COLUMN);
    EXPECT_EQ(ShownIps(), (QStringList{"192.168.0.101", "192.168.0.102", "192.168.0.103"}));
    EXPECT_EQ(window->chosen().selectedDeviceMac, Module(0).mac);
    // With no sort chosen it lists in the order the answers come, newest on top.
    ClickHeader(IP_COLUMN);
    ClickHeader(IP_COLUMN);
    ASSERT_EQ(list->header()->sortIndicatorSection(), -1);
    Search();
    EXPECT_EQ(ShownIps(), (QStringList{"192.168.0.103", "192.168.0.102", "192.168.0.101"}));
    EXPECT_EQ(list->header()->sortIndicatorSection(), -1);
}

TEST_F(WindowList, NamesTheAdapterAndCopiesIpMacOrTheRowFromTheRowsMenu) {
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(window->deviceListModel().text(row, ADAPTER_COLUMN), "lo");
    EXPECT_EQ(list->model()->headerData(ADAPTER_COLUMN, Qt::Horizontal).toString(), "网卡");

    struct Case {
        const char* action;
        QString copied;
    };
    const Case cases[] = {
        {"copyIpAction", "192.168.0.102"},
        {"copyMacAction", "02-00-00-00-00-02"},
        // The reading columns are empty: nothing was checked.
        {"copyRowAction", "192.168.0.102\t温湿度模块-2\t020000000002\t258\tlo\t\t"},
    };
    for (const Case& c : cases) {
        QApplication::clipboard()->clear();
        const QPoint at = list->visualRect(list->model()->index(1, 0)).center();
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(list->viewport(), &click);
        auto* menu = window->findChild<QMenu*>("deviceListMenu");
        ASSERT_NE(menu, nullptr);
        auto* action = menu->findChild<QAction*>(c.action);
        ASSERT_NE(action, nullptr) << c.action;
        action->trigger();
        menu->close();
        EXPECT_EQ(QApplication::clipboard()->text(), c.copied) << c.action;
        ASSERT_TRUE(WaitFor([&] { return !window->findChild<QMenu*>("deviceListMenu"); }));
    }
    // Below the rows there is nothing to copy.
    const QPoint empty(5, list->viewport()->height() - 5);
    QContextMenuEvent click(QContextMenuEvent::Mouse, empty, list->viewport()->mapToGlobal(empty));
    QCoreApplication::sendEvent(list->viewport(), &click);
    EXPECT_EQ(window->findChild<QMenu*>("deviceListMenu"), nullptr);
}

TEST_F(WindowList, SavesTheWholeListInTheViewsOrderAsCsvOrJson) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    AnsweringFileDialogs files;
    window->useFileDialogs(files);
    ClickHeader(IP_COLUMN);
    // Filtered or not, the whole list is saved.
    QTest::keyClicks(Child<QLineEdit>(*window, "deviceFilterEdit"), "0.103");

    files.saveAs = folder.filePath("list.csv");
    Click(Child<QPushButton>(*window, "saveListButton"));
    std::ifstream csvFile(files.saveAs.toStdString(), std::ios::binary);
    std::stringstream csv;
    csv << csvFile.rdbuf();
    const std::string text = csv.str();
    ASSERT_TRUE(text.starts_with("\xEF\xBB\xBF设备IP,设备名称,MAC地址,固件版本,网卡,说明\r\n"))
        << text;
    const size_t first = text.find("192.168.0.101,温湿度模块-1,02-00-00-00-00-01,258,lo,");
    const size_t last = text.find("192.168.0.103,温湿度模块-3,02-00-00-00-00-03,258,lo,");
    EXPECT_NE(first, std::string::npos);
    EXPECT_NE(last, std::string::npos);
    EXPECT_LT(first, last);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
    EXPECT_TRUE(window->infoLog().text().ends_with("已保存 3 个设备到 " +
                                                   files.saveAs.toStdString() + "\r\n"));

    files.saveAs = folder.filePath("list.json");
    Click(Child<QPushButton>(*window, "saveListButton"));
    std::ifstream jsonFile(files.saveAs.toStdString(), std::ios::binary);
    std::stringstream json;
    json << jsonFile.rdbuf();
    EXPECT_NE(json.str().find("\"modules\": ["), std::string::npos) << json.str();
    EXPECT_LT(json.str().find("02-00-00-00-00-01"), json.str().find("02-00-00-00-00-03"));

    // A cancelled dialog writes nothing.
    files.saveAs.clear();
    const std::string before = window->infoLog().text();
    Click(Child<QPushButton>(*window, "saveListButton"));
    EXPECT_EQ(window->infoLog().text(), before);
}

// Larger, the list and the information area take the room; the pages keep
// their width beside them, and the columns follow the list.
TEST_F(WindowList, AGrownWindowGivesTheRoomToTheListAndTheInformationArea) {
    auto* info = Child<QPlainTextEdit>(*window, "infoArea");
    auto* tabs = Child<QTabWidget>(*window, "pageTabs");
    const QSize first = window->size();
    const QRect listAt = list->geometry();
    const QRect infoAt = info->geometry();
    const int tabsWidth = tabs->width();
    const int macWidth = list->header()->sectionSize(MAC_COLUMN);

    window->resize(first + QSize(400, 200));
    QCoreApplication::processEvents();
    EXPECT_EQ(list->width(), listAt.width() + 400);
    EXPECT_EQ(info->width(), infoAt.width() + 400);
    EXPECT_EQ(list->height() + info->height(), listAt.height() + infoAt.height() + 200);
    EXPECT_GT(list->height(), listAt.height());
    EXPECT_GT(info->height(), infoAt.height());
    EXPECT_EQ(tabs->width(), tabsWidth);
    const auto right = [&](QWidget* w) { return w->mapTo(window.get(), w->rect().topRight()).x(); };
    const auto left = [&](QWidget* w) { return w->mapTo(window.get(), QPoint(0, 0)).x(); };
    EXPECT_EQ(right(Child<QPushButton>(*window, "saveListButton")), right(list));
    EXPECT_LT(right(list), left(tabs));
    EXPECT_LT(right(info), left(tabs));
    // The columns grow, and the adapter column stays in view.
    const QHeaderView* columns = list->header();
    EXPECT_GT(columns->sectionSize(MAC_COLUMN), macWidth);
    EXPECT_LE(columns->sectionViewportPosition(ADAPTER_COLUMN) +
                  columns->sectionSize(ADAPTER_COLUMN),
              list->viewport()->width() + 1);

    window->resize(first);
    QCoreApplication::processEvents();
    EXPECT_EQ(list->width(), listAt.width());
    EXPECT_EQ(columns->sectionSize(MAC_COLUMN), macWidth);
}

} // namespace
} // namespace velqor::apptest
