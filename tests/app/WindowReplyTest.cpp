// Replies reaching the window through the receiving endpoint, and the message
// boxes of failures.

#include "AppTestSupport.h"

#include "InstructionText.h"

#include "ConfigFrame.h"
#include "Discovery.h"
#include "ModuleSide.h"
#include "Text936.h"

#include "Samples.h"
#include "TestBytes.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

namespace velqor::apptest {
namespace {

const Mac OTHER{0x02, 0x00, 0x00, 0x12, 0x34, 0x57};

std::vector<uint8_t> Cp936(const char* utf8) {
    return EncodeCp936(utf8).value();
}

std::vector<uint8_t> SearchReply(const char* name, uint32_t address = 0xC0A80009) {
    return EncodeSearchReply(address, CHOSEN, 0x0102, Cp936(name));
}

class WindowReply : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        window->exchange().state().selectedDeviceMac = CHOSEN;
        ASSERT_TRUE(WaitFor([&] { return InfoAreaText(*window) == Shown(INSTRUCTION_TEXT); }));
    }

    // Sends the datagrams, then a search reply; once its row is there, everything
    // before it has been dispatched.
    void DeliverThenMark(const std::vector<std::vector<uint8_t>>& datagrams) {
        for (const auto& d : datagrams)
            ASSERT_TRUE(SendToWindow(d));
        ASSERT_TRUE(SendToWindow(SearchReply("mark")));
        ASSERT_TRUE(WaitFor([&] { return window->deviceListModel().rowCount() > 0; }));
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
    DeliverThenMark(dropped);

    EXPECT_EQ(window->deviceListModel().rowCount(), 1);
    EXPECT_EQ(window->deviceListModel().text(0, 1), "mark");
    EXPECT_EQ(window->exchange().state().netParamRecord, NetParamRecord{});
    EXPECT_EQ(window->exchange().state().selectedDeviceMac, CHOSEN);
    EXPECT_EQ(window->infoLog().text(), std::string(INSTRUCTION_TEXT) + "搜索到设备\r\n");
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(WindowReply, TakesTheChosenModulesRecordAndReportsIt) {
    DeliverThenMark({EncodeReadNetReply(CHOSEN, test::TypicalRecord())});
    EXPECT_EQ(window->exchange().state().netParamRecord, test::TypicalRecord());
    const std::string log =
        std::string(INSTRUCTION_TEXT) + "读取网络参数成功！\r\n" + "搜索到设备\r\n";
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

TEST_F(WindowReply, KeepsEveryAnswerOfAModuleThatAnswersTwice) {
    DeliverThenMark({SearchReply("温度一"), SearchReply("温度二")});
    ASSERT_EQ(window->deviceListModel().rowCount(), 3);
    EXPECT_EQ(window->deviceListModel().text(0, 1), "mark");
    EXPECT_EQ(window->deviceListModel().text(1, 1), "温度二");
    EXPECT_EQ(window->deviceListModel().text(2, 1), "温度一");
    EXPECT_EQ(window->deviceListModel().text(1, 2), window->deviceListModel().text(2, 2));
}

TEST_F(WindowReply, UnhandledRepliesOnlyRefresh) {
    window->infoLog().append("hidden\r\n");
    DeliverThenMark({EncodeModuleAck(CMD_FACTORY_RESET, CHOSEN)});
    // The refresh of the unhandled reply (or the mark's) shows the hidden line;
    // nothing else was added.
    EXPECT_EQ(window->infoLog().text(), std::string(INSTRUCTION_TEXT) + "hidden\r\n搜索到设备\r\n");
}

TEST_F(WindowReply, ReportsANetworkWriteResultFromAnyModule) {
    window->infoLog().clear();
    DeliverThenMark({EncodeWriteNetResult(OTHER, 1)});
    EXPECT_EQ(window->infoLog().text(), "下载网络参数成功！\r\n搜索到设备\r\n");
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(WindowReply, AFailedNetworkWriteShowsTheWarningAfterItsLine) {
    window->infoLog().clear();
    QString shownDuringBox;
    boxes.whileOpen = [&](const ShownBox&) {
        // The line is shown while the box is open.
        WaitFor([&] { return InfoAreaText(*window) == "下载网络参数失败！\n"; });
        shownDuringBox = InfoAreaText(*window);
    };
    ASSERT_TRUE(SendToWindow(EncodeWriteNetResult(CHOSEN, 0)));
    ASSERT_TRUE(WaitFor([&] { return !boxes.boxes.empty(); }));
    const ShownBox& box = boxes.boxes.front();
    EXPECT_EQ(box.caption, "警告");
    EXPECT_EQ(box.text, "下载网络参数失败");
    EXPECT_EQ(box.icon, MessageBoxes::Icon::Question);
    EXPECT_EQ(box.owner, window.get());
    EXPECT_EQ(shownDuringBox, "下载网络参数失败！\n");
    EXPECT_EQ(window->infoLog().text(), "下载网络参数失败！\r\n");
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

TEST_F(PortTakenExclusively, SearchShowsTheBindFailureAndGoesOn) {
    RecordingBoxes boxes;
    auto window = OpenWindow(boxes);
    EXPECT_TRUE(boxes.boxes.empty()); // a failed bind of the receiving endpoint is silent
    QTest::mouseClick(Child<QPushButton>(*window, "searchButton"), Qt::LeftButton);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "绑定SOCKET出错 -1  错误代码 98");
    EXPECT_EQ(boxes.boxes[0].caption, QCoreApplication::applicationName());
    EXPECT_EQ(boxes.boxes[0].icon, MessageBoxes::Icon::None);
    EXPECT_EQ(boxes.boxes[0].owner, window.get());
    EXPECT_EQ(window->infoLog().text(), "搜索...\r\n");
    EXPECT_TRUE(WaitFor([&] { return InfoAreaText(*window) == "搜索...\n"; }));
    EXPECT_TRUE(window->isVisible());
}

TEST_F(PortTakenExclusively, TheRealBoxIsModalOwnedCaptionedAndPlain) {
    QtMessageBoxes realBoxes;
    auto window = OpenWindow(realBoxes);
    struct Seen {
        bool found = false;
        QString caption, text;
        QWidget* parent = nullptr;
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon = QMessageBox::Warning;
        Qt::TextFormat format = Qt::RichText;
        bool modal = false;
    } seen;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen = {true,
                box->windowTitle(),
                box->text(),
                box->parentWidget(),
                box->standardButtons(),
                box->icon(),
                box->textFormat(),
                box->isModal()};
        box->button(QMessageBox::Ok)->click();
    });
    QTest::mouseClick(Child<QPushButton>(*window, "searchButton"), Qt::LeftButton);
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.caption, QCoreApplication::applicationName());
    EXPECT_EQ(seen.text, "绑定SOCKET出错 -1  错误代码 98");
    EXPECT_EQ(seen.parent, window.get());
    EXPECT_EQ(seen.buttons, QMessageBox::Ok);
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_TRUE(seen.modal);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->infoLog().text(), "搜索...\r\n");
}

} // namespace
} // namespace velqor::apptest
