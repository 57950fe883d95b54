// Search and the choice of a module, against the simulated modules over real
// sockets.

#include "AppTestSupport.h"

#include "InstructionText.h"

#include "Discovery.h"
#include "ModuleSide.h"
#include "NetworkPage.h"
#include "SimServer.h"

#include "TestBytes.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace velqor::apptest {
namespace {

using test::Hex;

// Compared as a whole with every datagram the wire test picks up, so a byte too many or too few
// fails as well.
const std::vector<uint8_t> SEARCH_REQUEST = Hex("AA 00 01 02 02");

// Three simulated modules answer one window over real sockets. Each test starts a search, waits
// for the rows, and then looks at the model, the log behind the information area, or the datagrams
// a PortListener picks up.
class WindowSearch : public ::testing::Test {
protected:
    // The simulator has to be up before a test can search. A failed assertion in SetUp keeps the
    // test body from running, so the tests may use window and list without checking them.
    void SetUp() override {
        TestApp();
        sim::SimOptions options;
        options.modules = 3;
        options.quiet = true;
        simulator = std::make_unique<sim::SimServer>(options);
        std::string error;
        ASSERT_TRUE(simulator->start(&error)) << error;
        window = OpenWindow(boxes);
        list = Child<QTreeView>(*window, "deviceList");
    }

    // Clicks "搜索"; the search ends once the network is quiet.
    void Search() {
        // Returns while answers may still be on their way, so callers wait for the row count
        // themselves.
        QTest::mouseClick(Child<QPushButton>(*window, "searchButton"), Qt::LeftButton);
    }
    // Also waits for the end of the search, after which it adds nothing to the log. Tests that
    // compare the log or the wire later on start from here.
    void SearchToItsEnd() {
        Search();
        ASSERT_TRUE(WaitFor([&] { return !window->searching(); }));
    }

    QString Cell(int row, int column) { return window->deviceListModel().text(row, column); }

    // A real double click begins with a click that selects the row, and the window reads the
    // selected row. Both go to the viewport, whose coordinates visualRect uses.
    void DoubleClickRow(int row) {
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Members are destroyed in reverse order: the window goes first, while the simulator and the
    // boxes it was given still exist.
    RecordingBoxes boxes;
    std::unique_ptr<sim::SimServer> simulator;
    std::unique_ptr<MainWindow> window;
    // Belongs to the window.
    QTreeView* list = nullptr;
};

TEST_F(WindowSearch, ListsEveryModuleNewestOnTop) {
    Search();
    // Waits for the rows and not for the end of the search, which would add a summary line to the
    // log compared below.
    ASSERT_TRUE(WaitFor([&] { return list->model()->rowCount() == 3; }));
    // The simulator answers in module order, so the last module is on top.
    const char* expected[3][4] = {
        {"192.168.0.103", "温湿度模块-3", "020000000003", "258"},
        {"192.168.0.102", "温湿度模块-2", "020000000002", "258"},
        {"192.168.0.101", "温湿度模块-1", "020000000001", "258"},
    };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(Cell(r, c), QString::fromUtf8(expected[r][c])) << r << "," << c;
    // Cell reads the window's own model; this reads the top row through the model the view shows.
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(list->model()->index(0, c).data().toString(), QString::fromUtf8(expected[0][c]));

    const std::string log = "搜索...\r\n搜索到设备\r\n搜索到设备\r\n搜索到设备\r\n";
    EXPECT_EQ(window->infoLog().text(), log);
    // The log changes at once and the area follows later, hence the wait. Shown turns the log's
    // text into what the area holds, where a line ends in \n alone.
    EXPECT_TRUE(WaitFor([&] { return InfoAreaText(*window) == Shown(log); }));
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(WindowSearch, ASecondSearchEmptiesTheListAndListsTheAnswersAgain) {
    Search();
    ASSERT_TRUE(WaitFor([&] { return list->model()->rowCount() == 3; }));
    Search();
    // There is no wait here: the click itself must empty the list, before any new answer is taken
    // in.
    EXPECT_EQ(list->model()->rowCount(), 0);
    EXPECT_EQ(window->infoLog().text(), "搜索...\r\n");
    ASSERT_TRUE(WaitFor([&] { return list->model()->rowCount() == 3; }));
    EXPECT_EQ(Cell(0, 2), "020000000003");
}

TEST_F(WindowSearch, DoubleClickReadsTheChosenModulesRecord) {
    ASSERT_NO_FATAL_FAILURE(SearchToItsEnd());
    ASSERT_TRUE(WaitFor([&] { return list->model()->rowCount() == 3; }));
    // Opened after the search has ended, so its datagrams are not among those counted below.
    PortListener wire;
    ASSERT_TRUE(wire.ok());

    // The newest answer is on top, so row 1 of three is module 2. Counted from 0 that is also
    // snapshot()[1], used at the end.
    DoubleClickRow(1);
    const Mac chosen{0x02, 0x00, 0x00, 0x00, 0x00, 0x02};
    EXPECT_EQ(window->chosen().selectedDeviceMac, chosen);
    EXPECT_EQ(window->networkPage()->macText(), "02-00-00-00-00-02");

    const auto requests = Requests(wire);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], Hex("AA 00 07 03 02 00 00 00 00 02 07"));

    const std::string log = "读取参数...\r\n读取网络参数成功！\r\n";
    ASSERT_TRUE(WaitFor([&] { return window->infoLog().text() == log; }));
    EXPECT_TRUE(WaitFor([&] { return InfoAreaText(*window) == Shown(log); }));
    EXPECT_EQ(window->chosen().netParamRecord, simulator->snapshot()[1].record);
}

TEST_F(WindowSearch, ANewSearchKeepsTheChosenModule) {
    Search();
    ASSERT_TRUE(WaitFor([&] { return list->model()->rowCount() == 3; }));
    // The bottom row holds the module that answered first, hence the MAC ending in 01. The next
    // search removes that row and adds it again, and the choice has to survive both.
    DoubleClickRow(2);
    const Mac chosen{0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
    ASSERT_EQ(window->chosen().selectedDeviceMac, chosen);
    Search();
    ASSERT_TRUE(WaitFor([&] { return list->model()->rowCount() == 3; }));
    EXPECT_EQ(window->chosen().selectedDeviceMac, chosen);
}

TEST_F(WindowSearch, DoubleClickWithoutASelectedRowDoesNothing) {
    ASSERT_NO_FATAL_FAILURE(SearchToItsEnd());
    ASSERT_TRUE(WaitFor([&] { return list->model()->rowCount() == 3; }));
    const std::string before = window->infoLog().text();
    // Lets the area catch up first, so a refresh still under way cannot be taken for an effect of
    // the double click.
    ASSERT_TRUE(WaitFor([&] { return InfoAreaText(*window) == Shown(before); }));
    list->clearSelection();
    PortListener wire;
    ASSERT_TRUE(wire.ok());

    // Below the last row: nothing is under the pointer and nothing is selected.
    const QPoint empty(5, list->viewport()->height() - 5);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, empty);
    EXPECT_TRUE(wire.drain().empty());
    EXPECT_EQ(window->infoLog().text(), before);
    EXPECT_EQ(InfoAreaText(*window), Shown(before));
    EXPECT_EQ(window->chosen().selectedDeviceMac, Mac{});
}

TEST_F(WindowSearch, TheSearchEndsWithASummaryOnceTheAnswersStop) {
    Search();
    ASSERT_TRUE(WaitFor([&] { return list->model()->rowCount() == 3; }));
    const std::string log =
        "搜索...\r\n搜索到设备\r\n搜索到设备\r\n搜索到设备\r\n共搜索到 3 个设备\r\n";
    EXPECT_TRUE(WaitFor([&] { return window->infoLog().text() == log; }));
    // WaitFor reports no more than true or false; comparing again prints the text that was really
    // there.
    EXPECT_EQ(window->infoLog().text(), log);
    EXPECT_FALSE(window->searching());
    // Answers after the end are not listed.
    ASSERT_TRUE(SendToWindow(EncodeSearchReply(Ipv4(192, 168, 0, 9), CHOSEN, 0x0102, {})));
    Settle();
    EXPECT_EQ(list->model()->rowCount(), 3);
}

TEST_F(WindowSearch, EnterReadsTheHighlightedRowAndTheHeaderNamesTheChosenModule) {
    auto* header = Child<QLabel>(*window, "moduleHeader");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->text(), "当前设备：未选择（双击设备列表中的设备）");
    Search();
    ASSERT_TRUE(WaitFor([&] { return list->model()->rowCount() == 3; }));
    list->setFocus();
    // Moves the highlight without a click, so the key press alone has to start the reading.
    list->setCurrentIndex(list->model()->index(1, 0));
    QTest::keyClick(list, Qt::Key_Return);
    const Mac chosen{0x02, 0x00, 0x00, 0x00, 0x00, 0x02};
    EXPECT_EQ(window->chosen().selectedDeviceMac, chosen);
    EXPECT_TRUE(WaitFor(
        [&] { return window->infoLog().text() == "读取参数...\r\n读取网络参数成功！\r\n"; }));
    EXPECT_TRUE(window->isVisible()); // Enter read the row; it did not close the window
    EXPECT_EQ(header->text(), "当前设备：192.168.0.102  温湿度模块-2  020000000002");

    // Highlighting another row does not change the module the pages work on.
    list->setCurrentIndex(list->model()->index(0, 0));
    // The header keeps naming the module that was read and adds a remark while another row is
    // highlighted.
    EXPECT_EQ(window->chosen().selectedDeviceMac, chosen);
    EXPECT_EQ(header->text(), "当前设备：192.168.0.102  温湿度模块-2  020000000002"
                              "（列表中选中的是其他设备，双击或按回车读取）");
}

// Uses no fixture, so no simulator runs and the search ends without a single answer.
TEST(WindowSearchAlone, ASearchNobodyAnswersSaysWhatToCheck) {
    RecordingBoxes boxes;
    auto window = OpenWindow(boxes);
    QTest::mouseClick(Child<QPushButton>(*window, "searchButton"), Qt::LeftButton);
    const std::string log =
        "搜索...\r\n"
        "未搜索到设备。请检查：网线和网卡（需有IPv4地址）、广播路由、UDP 1901端口是否被其他程序"
        "占用、防火墙是否允许UDP 1901端口的应答进入、接收队列大小、反向路径过滤（rp_filter）\r\n"
        "点击“诊断...”可逐项检查并给出解决方法（与 velqorctl doctor 相同）\r\n";
    EXPECT_TRUE(WaitFor([&] { return window->infoLog().text() == log; }));
    EXPECT_EQ(window->infoLog().text(), log);
    EXPECT_TRUE(boxes.boxes.empty());
}

// Another listener on the port sees what the window puts on the wire; with a
// second address the request goes out once through each adapter slot.
TEST(WindowSearchWire, SendsTheSearchRequestOncePerSlot) {
    // The next step adds an address to the loopback interface, which must not happen to the
    // network setup of the machine itself.
    if (!OnlyLoopback())
        GTEST_SKIP() << "not in a private network namespace";
    ASSERT_TRUE(AddLoopbackAddress("10.200.0.1/32"));
    RecordingBoxes boxes;
    auto window = OpenWindow(boxes);
    // Has to listen before the click, or the requests would be gone by the time it is drained.
    PortListener wire;
    ASSERT_TRUE(wire.ok());

    QTest::mouseClick(Child<QPushButton>(*window, "searchButton"), Qt::LeftButton);
    EXPECT_EQ(window->infoLog().text(), "搜索...\r\n");
    std::vector<uint32_t> senders;
    for (const auto& d : wire.drain()) {
        EXPECT_EQ(d.bytes, SEARCH_REQUEST);
        EXPECT_EQ(d.sender.port, CONFIG_PORT);
        senders.push_back(d.sender.address);
    }
    // The order in which the slots send does not matter. Comparing the full sorted list also shows
    // that no address sent twice: a repeat would make it three long.
    std::sort(senders.begin(), senders.end());
    EXPECT_EQ(senders, (std::vector<uint32_t>{Ipv4(10, 200, 0, 1), Ipv4(127, 0, 0, 1)}));
    EXPECT_TRUE(WaitFor([&] { return InfoAreaText(*window) == "搜索...\n"; }));
    EXPECT_TRUE(boxes.boxes.empty());
}

} // namespace
} // namespace velqor::apptest
