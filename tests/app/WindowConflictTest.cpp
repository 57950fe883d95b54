// Conflicts at a glance, against simulated modules that left the factory with
// one address: marked rows, tooltips that say what is wrong, and a question
// before a module is given an address another listed module has.

#include "PageTestSupport.h"

#include "DeviceListColumns.h"
#include "DeviceListModel.h"

#include "CommandTable.h"
#include "ModuleSide.h"
#include "Text936.h"

#include <QHeaderView>
#include <QStyle>
#include <QTreeView>

#include <gtest/gtest.h>

namespace velqor::apptest {
namespace {

const uint32_t FACTORY_IP = Ipv4(192, 168, 0, 100);
const QString OUT_OF_REACH = "不在本机任何网卡的子网内：从这里可能连不上此设备";

sim::SimOptions FactoryFresh(size_t count) {
    sim::SimOptions options = Modules(count);
    options.factoryAddress = FACTORY_IP;
    return options;
}

class WindowConflicts : public PageTest {
protected:
    // The row of the module answering from this address, as the model holds it.
    int RowOf(const Mac& mac, const char* ip) const {
        const DeviceListModel& model = window->deviceListModel();
        for (int row = 0; row < model.rowCount(); ++row)
            if (model.module(row)->mac == mac && model.text(row, IP_COLUMN) == ip)
                return row;
        return -1;
    }
    bool HasIcon(int row) const {
        const QModelIndex index = window->deviceListModel().index(row, IP_COLUMN);
        return !index.data(Qt::DecorationRole).value<QIcon>().isNull();
    }
    QString Tooltip(int row) const {
        // The tooltip's text, as a screen reader gets it too.
        return window->deviceListModel()
            .index(row, MAC_COLUMN)
            .data(Qt::AccessibleDescriptionRole)
            .toString();
    }
};

TEST_F(WindowConflicts, MarksModulesSharingAnIpAMacOnTwoIpsAndThisComputersAddress) {
    ASSERT_NO_FATAL_FAILURE(Open(FactoryFresh(3)));
    ClickSearch();
    ASSERT_TRUE(WaitFor([&] { return window->deviceListModel().rowCount() == 3; }));
    const std::vector<uint8_t> name = EncodeCp936("other").value();
    // The first module answers from a second address as well, and a stranger
    // answers from this computer's own address.
    const Mac stranger{0x02, 0x00, 0x00, 0x00, 0x00, 0x99};
    ASSERT_TRUE(
        SendToWindow(EncodeSearchReply(Ipv4(192, 168, 0, 77), sim::DefaultMac(0), 258, name)));
    ASSERT_TRUE(SendToWindow(EncodeSearchReply(Ipv4(127, 0, 0, 1), stranger, 258, name)));
    ASSERT_TRUE(WaitFor([&] { return window->deviceListModel().rowCount() == 5; }));
    window->stopSearch();

    struct Case {
        Mac mac;
        const char* ip;
        QStringList lines;
    };
    const Case cases[] = {
        {sim::DefaultMac(0),
         "192.168.0.100",
         {"IP 192.168.0.100 也被其他设备使用：02-00-00-00-00-02, 02-00-00-00-00-03",
          "此MAC还从其他IP应答：192.168.0.77", "IP 192.168.0.100 " + OUT_OF_REACH}},
        {sim::DefaultMac(1),
         "192.168.0.100",
         {"IP 192.168.0.100 也被其他设备使用：02-00-00-00-00-01, 02-00-00-00-00-03",
          "IP 192.168.0.100 " + OUT_OF_REACH}},
        {sim::DefaultMac(0),
         "192.168.0.77",
         {"此MAC还从其他IP应答：192.168.0.100", "IP 192.168.0.77 " + OUT_OF_REACH}},
        {stranger, "127.0.0.1", {"IP 127.0.0.1 是本机网卡 lo 的地址"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ip);
        const int row = RowOf(c.mac, c.ip);
        ASSERT_GE(row, 0);
        EXPECT_EQ(Tooltip(row), c.lines.join('\n'));
        EXPECT_TRUE(HasIcon(row));
    }

    // Once the modules have addresses of their own, only the note about reach stays.
    window->deviceListModel().moveModule(sim::DefaultMac(1), Ipv4(192, 168, 0, 101));
    window->deviceListModel().moveModule(sim::DefaultMac(2), Ipv4(192, 168, 0, 102));
    const int row = RowOf(sim::DefaultMac(2), "192.168.0.102");
    ASSERT_GE(row, 0);
    EXPECT_FALSE(HasIcon(row));
    EXPECT_EQ(Tooltip(row), "IP 192.168.0.102 " + OUT_OF_REACH);
}

TEST_F(WindowConflicts, AMarkedAddressKeepsItsRoomBesideTheIcon) {
    ASSERT_NO_FATAL_FAILURE(Open(Modules(1)));
    ClickSearch();
    const std::vector<uint8_t> name = EncodeCp936("other").value();
    // Two modules on one address as wide as an address gets.
    for (uint8_t last : {0x98, 0x99})
        ASSERT_TRUE(SendToWindow(EncodeSearchReply(
            Ipv4(255, 255, 255, 254), Mac{0x02, 0x00, 0x00, 0x00, 0x00, last}, 258, name)));
    ASSERT_TRUE(WaitFor([&] { return window->deviceListModel().rowCount() == 3; }));
    auto* list = window->findChild<QTreeView*>("deviceList");
    ASSERT_NE(list, nullptr);
    QModelIndex marked;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        if (list->model()->index(row, IP_COLUMN).data().toString() == "255.255.255.254")
            marked = list->model()->index(row, IP_COLUMN);
    ASSERT_TRUE(marked.isValid());
    ASSERT_FALSE(marked.data(Qt::DecorationRole).isNull());
    const int needed =
        list->itemDelegateForIndex(marked)->sizeHint(DeviceListItemOption(*list), marked).width();
    // The icon takes its room from the name, not from the address.
    EXPECT_TRUE(WaitFor([&] { return list->header()->sectionSize(IP_COLUMN) >= needed; }))
        << list->header()->sectionSize(IP_COLUMN) << " < " << needed;
}

TEST_F(WindowConflicts, WritingAnIpAnotherListedModuleHasAsksFirst) {
    ASSERT_NO_FATAL_FAILURE(OpenAndChoose(FactoryFresh(2), 0));
    PortListener wire;
    ASSERT_TRUE(wire.ok());

    // The page holds the factory address, which the other module has too.
    boxes.answer = false;
    Click(Net<QPushButton>("configureButton"));
    ASSERT_EQ(boxes.questions.size(), 1u);
    EXPECT_EQ(boxes.questions[0], "静态IP 192.168.0.100 已被列表中的另一个设备使用：\n"
                                  "192.168.0.100  温湿度模块-2  02-00-00-00-00-02\n"
                                  "两个设备用同一个IP会互相干扰。仍要写入吗？");
    EXPECT_TRUE(LogReads("已取消，未发送任何数据\r\n"));
    EXPECT_TRUE(Requests(wire, CMD_WRITE_NET).empty());

    // An address nobody listed has goes without a question.
    Type(Net<QLineEdit>("staticIpEdit"), "192.168.0.150");
    Click(Net<QPushButton>("configureButton"));
    EXPECT_EQ(boxes.questions.size(), 1u);
    EXPECT_TRUE(LogReads("设置参数... \r\n下载网络参数成功！\r\n"));
    EXPECT_EQ(Module(0).address, Ipv4(192, 168, 0, 150));

    // Answered yes, the shared address is written.
    boxes.answer = true;
    Type(Net<QLineEdit>("staticIpEdit"), "192.168.0.100");
    Click(Net<QPushButton>("configureButton"));
    EXPECT_EQ(boxes.questions.size(), 2u);
    EXPECT_TRUE(LogReads("设置参数... \r\n下载网络参数成功！\r\n"));
    EXPECT_EQ(Module(0).address, FACTORY_IP);
}

} // namespace
} // namespace velqor::apptest
