// The window on the operations layer, against simulated modules with the
// faults that used to make it tell a different story than velqorctl: a write
// whose acknowledgement is lost, two modules on one MAC, replies lost in a search.

#include "PageTestSupport.h"

#include "ConfigFrame.h"

#include <QDir>
#include <QLabel>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace velqor::apptest {
namespace {

const std::string SHARED_MAC_READ = "读取网络参数失败：此MAC有两个设备应答且内容不同，两个设备共用"
                                    "此MAC：请断开其中一个设备，再修改另一个设备的MAC地址\r\n";
const std::string SHARED_MAC_REFUSAL = "两个设备共用此MAC地址，不能写入或备份：请断开其中一个设备，"
                                       "然后修改另一个设备的MAC地址\r\n";

class WindowOps : public PageTest {};

TEST_F(WindowOps, AWriteThatTookIsDoneWhenOnlyItsAcknowledgementWasLost) {
    sim::SimOptions options = Modules(2);
    options.loseWriteAcks = true;
    // On the fake clock: the attempts' time-outs pass as the test says.
    ASSERT_NO_FATAL_FAILURE(OpenAndChoose(options, 0, true));

    Type(Net<QLineEdit>("staticIpEdit"), "192.168.0.77");
    Click(Net<QPushButton>("configureButton"));
    // Two unanswered attempts, then the read-back decides.
    EXPECT_TRUE(LogReads("设置参数... \r\n下载网络参数成功！\r\n"));
    EXPECT_EQ(Module(0).record.staticIp(), Ipv4(192, 168, 0, 77));

    // The row and the header show the module where it now answers.
    QStringList addresses;
    for (int r = 0; r < window->deviceListModel().rowCount(); ++r)
        if (window->deviceListModel().text(r, 2) ==
            QString::fromStdString(MacListText(Module(0).mac)))
            addresses << window->deviceListModel().text(r, 0);
    EXPECT_EQ(addresses, QStringList{"192.168.0.77"});
    EXPECT_TRUE(Child<QLabel>(*window, "moduleHeader")->text().contains("192.168.0.77"));
    EXPECT_EQ(window->chosen().netParamRecord.staticIp(), Ipv4(192, 168, 0, 77));

    // The device parameters likewise: done, not "no answer".
    ShowTab(1);
    Click(Device<QPushButton>("readButton"));
    ASSERT_TRUE(LogReads("读取设备参数...\r\n读取设备参数成功！\r\n"));
    Type(Device<QLineEdit>("tempUpperEdit"), "41.5");
    Click(Device<QPushButton>("writeButton"));
    EXPECT_TRUE(LogReads("设置参数... \r\n下载设备参数成功！\r\n"));
    EXPECT_EQ(Module(0).params.tempUpper, 41.5f);
}

TEST_F(WindowOps, TwoModulesOnOneMacAreNeitherWrittenNorBackedUp) {
    sim::SimOptions options = Modules(2);
    options.lastSharesFirstMac = true;
    ASSERT_NO_FATAL_FAILURE(Open(options));
    Search();
    ASSERT_EQ(window->deviceListModel().rowCount(), 2);
    ASSERT_EQ(Module(0).mac, Module(1).mac);

    auto* list = Child<QTreeView>(*window, "deviceList");
    const QRect rect = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_TRUE(LogReads("读取参数...\r\n" + SHARED_MAC_READ));

    PortListener wire;
    ASSERT_TRUE(wire.ok());
    Click(Net<QPushButton>("configureButton"));
    EXPECT_EQ(window->infoLog().text(), SHARED_MAC_REFUSAL);
    // Values as if read: the refusal does not rest on a missing read.
    window->chosen().netRecordFrom = Module(0).mac;
    window->chosen().deviceParamsFrom = Module(0).mac;
    Click(Net<QPushButton>("configureButton"));
    EXPECT_EQ(window->infoLog().text(), SHARED_MAC_REFUSAL);
    ShowTab(1);
    Click(Device<QPushButton>("writeButton"));
    EXPECT_EQ(window->infoLog().text(), SHARED_MAC_REFUSAL);
    AnsweringFileDialogs files;
    files.folderName = QDir::tempPath();
    window->useFileDialogs(files);
    Click(Child<QPushButton>(*window, "backupButton"));
    EXPECT_EQ(window->infoLog().text(), SHARED_MAC_REFUSAL);
    EXPECT_TRUE(files.captions.empty());
    EXPECT_TRUE(Requests(wire, CMD_WRITE_NET).empty());
    EXPECT_TRUE(Requests(wire, CMD_DEVICE_PARAMS).empty());
    EXPECT_EQ(Module(0).record, sim::DefaultModule(0).record);
    EXPECT_EQ(Module(1).record, sim::DefaultModule(1).record);
}

TEST_F(WindowOps, OneSearchClickListsEveryModuleUnderReplyLossOnceEach) {
    sim::SimOptions options = Modules(10);
    options.dropRatio = 0.3;
    options.copies = 2; // a reply repeated by the same module is one row
    options.seed = 7;
    ASSERT_NO_FATAL_FAILURE(Open(options));
    ClickSearch();
    ASSERT_TRUE(WaitFor([&] { return !window->searching(); }, 15s));
    EXPECT_EQ(window->deviceListModel().rowCount(), 10);
    const std::string log = window->infoLog().text();
    // A line for each module as it is heard, the summary after the last round.
    size_t lines = 0;
    for (size_t at = log.find("搜索到设备\r\n"); at != std::string::npos;
         at = log.find("搜索到设备\r\n", at + 1))
        ++lines;
    EXPECT_EQ(lines, 10u) << log;
    EXPECT_TRUE(log.ends_with("搜索到设备\r\n共搜索到 10 个设备\r\n")) << log;
}

} // namespace
} // namespace velqor::apptest
