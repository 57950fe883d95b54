// Replies reaching the window through the receiving endpoint, and the message
// boxes of failures.

#include "AppTestSupport.h"
#include "NetFailureText.h"

#include "InstructionText.h"
#include "NetworkPage.h"

#include "ConfigFrame.h"
#include "Discovery.h"
#include "ModuleSide.h"
#include "ParamBlock.h"
#include "Text936.h"

#include "Samples.h"
#include "TestBytes.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <cerrno>

namespace velqor::apptest {
namespace {

const Mac OTHER{0x02, 0x00, 0x00, 0x12, 0x34, 0x57};

std::vector<uint8_t> Cp936(const char* utf8) {
    return EncodeCp936(utf8).value();
}

std::vector<uint8_t> SearchReply(const char* name, uint32_t address = 0xC0A80009) {
    return EncodeSearchReply(address, CHOSEN, 0x0102, Cp936(name));
}

DeviceEntry ChosenEntry() {
    return DeviceEntry{Ipv4(192, 168, 0, 9), "192.168.0.9", CHOSEN, 0x0102, "chosen"};
}

// The window with CHOSEN chosen and a search listing its replies.
class WindowReply : public WindowTest {
protected:
    void SetUp() override {
        // A search that listens through the whole test: the marks below are its replies.
        WindowTiming timing;
        timing.search.replyTimeout = std::chrono::minutes(1);
        timing.search.quietFloor = std::chrono::minutes(1);
        window = OpenWindow(boxes, {}, timing);
        window->chosen().choose(ChosenEntry());
        QTest::mouseClick(Child<QPushButton>(*window, "searchButton"), Qt::LeftButton);
        ASSERT_EQ(window->infoLog().text(), "搜索...\r\n");
    }

    // Sends the datagrams, then a search reply; once its row is there, everything
    // before it has been dispatched.
    void DeliverThenMark(const std::vector<std::vector<uint8_t>>& datagrams) {
        for (const auto& d : datagrams)
            ASSERT_TRUE(SendToWindow(d));
        ASSERT_TRUE(SendToWindow(SearchReply("mark")));
        ASSERT_TRUE(WaitFor([&] {
            return window->deviceListModel().rowCount() > 0 &&
                   window->deviceListModel().text(0, 1) == "mark";
        }));
    }
};

TEST_F(WindowReply, DropsWhatIsNotAValidReplyWithoutATrace) {
    std::vector<uint8_t> badChecksum = SearchReply("x");
    badChecksum.back() ^= 0x01;
    std::vector<uint8_t> readBadChecksum = EncodeReadNetReply(CHOSEN, test::TypicalRecord());
    readBadChecksum.back() ^= 0x01;
    const std::vector<uint8_t> emptyDeviceParams = test::Hex("55 00 00 09 09");
    std::vector<std::vector<uint8_t>> dropped = {
        EncodeReadNetReply(OTHER, test::TypicalRecord()), // another module's record
        readBadChecksum,
        badChecksum,
        EncodeSearchRequest(), // a request, checksum right
        test::Hex("55 00 00 00"),
        test::Hex("55"),
        emptyDeviceParams,
        test::Frame(LEAD_REPLY, CMD_SEARCH, test::Bytes(10, 0)), // too short
    };
    // A MAC that differs from the chosen one in any one byte is another module's.
    for (size_t i = 0; i < CHOSEN.size(); ++i) {
        Mac other = CHOSEN;
        other[i] ^= 0x01;
        dropped.push_back(EncodeReadNetReply(other, test::TypicalRecord()));
    }
    // A read is waiting for the chosen module: none of these answers it.
    window->networkPage()->read();
    DeliverThenMark(dropped);

    EXPECT_EQ(window->deviceListModel().rowCount(), 1);
    EXPECT_EQ(window->chosen().netParamRecord, NetParamRecord{});
    EXPECT_FALSE(window->chosen().netRecordFrom);
    EXPECT_EQ(window->chosen().selectedDeviceMac, CHOSEN);
    EXPECT_EQ(window->infoLog().text(), "搜索...\r\n搜索到设备\r\n");
    EXPECT_TRUE(boxes.boxes.empty());
}

// Replies are broadcast: a second tool on the LAN makes every module's answers
// visible. Only an answer to a request of this window is taken.
TEST_F(WindowReply, RepliesNobodyHereAskedForChangeNothing) {
    const DeviceParamList all = StandardDeviceParamList();
    DeliverThenMark({
        EncodeReadNetReply(CHOSEN, test::TypicalRecord()),
        EncodeWriteNetResult(CHOSEN, 1),
        EncodeWriteNetResult(OTHER, 1),
        EncodeWriteNetResult(CHOSEN, 0),
        EncodeDeviceParamReply(CHOSEN, BuildParamReadReplyBlock(all, test::TypicalStore())),
        EncodeDeviceParamWriteAck(CHOSEN),
        EncodeModuleAck(CMD_FACTORY_RESET, CHOSEN),
    });
    EXPECT_EQ(window->chosen().netParamRecord, NetParamRecord{});
    EXPECT_EQ(window->chosen().deviceParamStore, DeviceParamStore{});
    EXPECT_EQ(window->infoLog().text(), "搜索...\r\n搜索到设备\r\n");
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(WindowReply, TakesTheChosenModulesRecordWhenItAnswersARead) {
    window->networkPage()->read();
    DeliverThenMark({EncodeReadNetReply(CHOSEN, test::TypicalRecord())});
    // The read ends once its answers have settled, after the mark is listed.
    ASSERT_TRUE(WaitFor([&] { return window->chosen().netRecordFrom == CHOSEN; }));
    EXPECT_EQ(window->chosen().netParamRecord, test::TypicalRecord());
    const std::string log = "搜索...\r\n搜索到设备\r\n读取网络参数成功！\r\n";
    EXPECT_EQ(window->infoLog().text(), log);
    EXPECT_TRUE(WaitFor([&] { return InfoAreaText(*window) == Shown(log); }));
}

TEST_F(WindowReply, ShowsModuleTextAsPlainText) {
    const std::vector<uint8_t> reply = SearchReply("<b>x</b>&amp;", Ipv4(192, 168, 0, 9));
    ASSERT_TRUE(SendToWindow(reply));
    ASSERT_TRUE(WaitFor([&] { return window->deviceListModel().rowCount() == 1; }));
    EXPECT_EQ(window->deviceListModel().text(0, 0), "192.168.0.9");
    EXPECT_EQ(window->deviceListModel().text(0, 1), "<b>x</b>&amp;");
    EXPECT_EQ(window->deviceListModel().text(0, 2), "020000123456");
    EXPECT_EQ(window->deviceListModel().text(0, 3), "258");
}

TEST_F(WindowReply, KeepsOneRowPerMacAndAddress) {
    // The same MAC and address twice is one module answering twice: its first
    // answer stays. The same MAC at another address is another row.
    DeliverThenMark({SearchReply("温度一", 0xC0A8000A), SearchReply("温度二", 0xC0A8000A),
                     SearchReply("温度三", 0xC0A8000B)});
    ASSERT_EQ(window->deviceListModel().rowCount(), 3);
    EXPECT_EQ(window->deviceListModel().text(0, 1), "mark");
    EXPECT_EQ(window->deviceListModel().text(1, 1), "温度三");
    EXPECT_EQ(window->deviceListModel().text(2, 1), "温度一");
    EXPECT_EQ(window->deviceListModel().text(0, 0), "192.168.0.9");
    EXPECT_EQ(window->deviceListModel().text(1, 0), "192.168.0.11");
    EXPECT_EQ(window->deviceListModel().text(2, 0), "192.168.0.10");
    EXPECT_EQ(window->deviceListModel().text(1, 2), window->deviceListModel().text(2, 2));
}

TEST_F(WindowReply, AFailedNetworkWriteShowsItsLineAndOneWarningThatDoesNotBlock) {
    boxes.closeAtOnce = false;
    window->chosen().netParamRecord = test::TypicalRecord();
    window->chosen().netRecordFrom = CHOSEN;
    // A write waiting, a flood of refusals, and a read-back that shows the old record.
    QTest::mouseClick(Child<QPushButton>(*window->networkPage(), "configureButton"),
                      Qt::LeftButton);
    window->infoLog().clear();
    std::vector<std::vector<uint8_t>> results(200, EncodeWriteNetResult(CHOSEN, 0));
    DeliverThenMark(results);
    NetParamRecord old = test::TypicalRecord();
    old.setStaticIp(Ipv4(10, 0, 0, 7));
    const std::string line = "下载网络参数失败：设备拒绝写入（状态 0）\r\n";
    for (int attempt = 0; attempt < 5 && window->infoLog().text().find(line) == std::string::npos;
         ++attempt) {
        ASSERT_TRUE(SendToWindow(EncodeReadNetReply(CHOSEN, old)));
        WaitFor([&] { return window->infoLog().text().find(line) != std::string::npos; }, 1s);
    }

    // The refusal has its line; one box is open, and none waits behind it.
    EXPECT_EQ(window->infoLog().text(), "搜索到设备\r\n" + line);
    EXPECT_EQ(window->chosen().netParamRecord, old);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    const ShownBox& box = boxes.boxes.front();
    EXPECT_EQ(box.caption, "警告");
    EXPECT_EQ(box.text, "下载网络参数失败");
    EXPECT_EQ(box.icon, MessageBoxes::Icon::Question);
    EXPECT_EQ(box.owner, window.get());
    // The line is shown while the box is open: the window went on.
    EXPECT_TRUE(WaitFor([&] {
        return InfoAreaText(*window) == "搜索到设备\n下载网络参数失败：设备拒绝写入（状态 0）\n";
    }));
    boxes.closeAll();
    Settle();
    EXPECT_EQ(boxes.boxes.size(), 1u);
}

TEST(SendFailureText, ASendRefusedByAFirewallIsNoTakenPort) {
    TestApp();
    const auto text = [](int error) {
        return NetFailureText(net::NetFailure{net::NetStep::Send, error, -1, 0, {}});
    };
    EXPECT_EQ(text(EADDRINUSE), "端口被占用");
    EXPECT_EQ(text(EPERM), "发送被拒绝（例如被防火墙拦截），错误代码 1");
    EXPECT_EQ(text(EACCES), "发送被拒绝（例如被防火墙拦截），错误代码 13");
}

// Something holds port 1901 without sharing it: the adapter slot cannot bind.
// The box says so and the window goes on.
class PortTakenExclusively : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        ASSERT_TRUE(blocker.open());
        ASSERT_TRUE(blocker.bind(net::Endpoint{net::ANY_ADDRESS, CONFIG_PORT}));
    }
    net::UdpSocket blocker;
};

TEST_F(PortTakenExclusively, TheWindowSaysSoAtStartAndAtSearchAndGoesOn) {
    RecordingBoxes boxes;
    auto window = OpenWindow(boxes);
    // No box for the receiving endpoint, but a line: no reply can ever arrive.
    EXPECT_TRUE(boxes.boxes.empty());
    const std::string portLine = "无法使用UDP 1901端口（端口已被其他程序占用），收不到任何设备的"
                                 "应答：请关闭占用该端口的程序后重新打开本软件\r\n";
    EXPECT_EQ(window->infoLog().text(), std::string(INSTRUCTION_TEXT) + portLine);
    EXPECT_FALSE(window->exchange().transport().receiving());

    QTest::mouseClick(Child<QPushButton>(*window, "searchButton"), Qt::LeftButton);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "绑定SOCKET出错 -1  错误代码 98");
    EXPECT_EQ(boxes.boxes[0].caption, QCoreApplication::applicationName());
    EXPECT_EQ(boxes.boxes[0].icon, MessageBoxes::Icon::None);
    EXPECT_EQ(boxes.boxes[0].owner, window.get());
    // The line stays: this search cannot be answered either.
    EXPECT_TRUE(WaitFor([&] { return window->infoLog().text() == portLine + "搜索...\r\n"; }))
        << window->infoLog().text();
    EXPECT_TRUE(window->isVisible());
}

TEST_F(PortTakenExclusively, TheRealBoxIsModalOwnedCaptionedPlainAndDoesNotBlock) {
    QtMessageBoxes realBoxes;
    auto window = OpenWindow(realBoxes);
    // The click returns with the box open: nothing waits in a nested loop.
    QTest::mouseClick(Child<QPushButton>(*window, "searchButton"), Qt::LeftButton);
    QMessageBox* box = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        return box != nullptr;
    }));
    EXPECT_EQ(box->windowTitle(), QCoreApplication::applicationName());
    EXPECT_EQ(box->text(), "绑定SOCKET出错 -1  错误代码 98");
    EXPECT_EQ(box->parentWidget(), window.get());
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_TRUE(box->isModal());
    box->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(WaitFor([] { return QApplication::activeModalWidget() == nullptr; }));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->infoLog().text(),
              "无法使用UDP 1901端口（端口已被其他程序占用），收不到任何设备的"
              "应答：请关闭占用该端口的程序后重新打开本软件\r\n"
              "搜索...\r\n");
}

} // namespace
} // namespace velqor::apptest
