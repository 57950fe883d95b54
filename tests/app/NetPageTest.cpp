// The network parameters page: its controls, the read record shown, the write
// against the simulated modules, the refused inputs, factory reset and MAC write.

#include "PageTestSupport.h"

#include "ConfigFrame.h"
#include "ModuleCommands.h"
#include "ModuleSide.h"
#include "Text936.h"

#include "Samples.h"
#include "TestBytes.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QSet>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <functional>
#include <numeric>

namespace velqor::apptest {
namespace {

// Exercises the network parameters page from both ends: what its controls show after a record is
// read, and which bytes leave when a button is clicked. The modules are either simulated, and
// answer by themselves, or absent, and then the test sends the replies through SendToWindow.
// ReadIn puts a record on the page and Configure clicks, catches the single write request and sees
// it through to the read-back, so most checks compare the record sent with the record read. A
// PortListener has to be open before the click whose datagrams it should catch. Refusals are
// checked twice, by the log's exact text and by the silence on the wire.
struct EntryIds {
    // Title of the group box, and also the prefix that makes the accessible names of its three
    // edits unique.
    const char* group;
    // This and the two names after it are object names, by which Net<QLineEdit>() finds the edits.
    const char* local;
    const char* address;
    const char* target;
};
// The index is the connection's number in the record, so the order has to stay: entry 0 is
// ModBus-TCP, entry 7 is 服务器8. The tests derive ports and addresses from it, such as 2000 + 7 =
// 2007.
const EntryIds ENTRIES[CONNECTION_COUNT] = {
    {"ModBus-TCP", "modbusTcpLocalPortEdit", "modbusTcpTargetAddressEdit",
     "modbusTcpTargetPortEdit"},
    {"服务器2", "server2LocalPortEdit", "server2TargetAddressEdit", "server2TargetPortEdit"},
    {"服务器3", "server3LocalPortEdit", "server3TargetAddressEdit", "server3TargetPortEdit"},
    {"服务器4", "server4LocalPortEdit", "server4TargetAddressEdit", "server4TargetPortEdit"},
    {"服务器5", "server5LocalPortEdit", "server5TargetAddressEdit", "server5TargetPortEdit"},
    {"服务器6", "server6LocalPortEdit", "server6TargetAddressEdit", "server6TargetPortEdit"},
    {"服务器7", "server7LocalPortEdit", "server7TargetAddressEdit", "server7TargetPortEdit"},
    {"服务器8", "server8LocalPortEdit", "server8TargetAddressEdit", "server8TargetPortEdit"},
};

// Gives the item texts in the combo's own order; the tests compare that order because an index
// stands for a value in the record.
QStringList Items(QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

class NetPage : public PageTest {
protected:
    // A read of the chosen module, answered as a module would.
    void ReadIn(const NetParamRecord& record) {
        // Leaves the success line as the only text in the log, so the comparison below cannot be
        // met by lines of an earlier action.
        window->infoLog().clear();
        window->networkPage()->read();
        ASSERT_TRUE(SendToWindow(EncodeReadNetReply(CHOSEN, record)));
        ASSERT_TRUE(LogReads("读取网络参数成功！\r\n"));
    }

    // Clicks "参数配置" and returns the one write request seen on the wire.
    // Without simulated modules the test answers it, so it is not sent again.
    std::vector<uint8_t> Configure() {
        // Opened before the click, as a datagram sent earlier would not be caught.
        PortListener wire;
        EXPECT_TRUE(wire.ok());
        // Everything taken off the wire is gathered here, because take() hands over datagrams of
        // any command: a read-back request that arrives while a write is looked for must still be
        // found later.
        std::vector<PortListener::Datagram> seen;
        // Takes what has arrived since the last call, then filters the whole collection, so each
        // call answers for all the time since the click.
        const auto requests = [&](uint8_t command) {
            for (PortListener::Datagram& d : wire.take())
                seen.push_back(std::move(d));
            return RequestsIn(seen, command);
        };
        Click(Net<QPushButton>("configureButton"));
        // The write goes out from the click; a second one would go out with it,
        // not later (a resend waits for the reply time-out).
        EXPECT_TRUE(WaitFor([&] { return !requests(CMD_WRITE_NET).empty(); }));
        const auto writes = requests(CMD_WRITE_NET);
        EXPECT_EQ(writes.size(), 1u);
        // The helper returns a value, so it cannot use ASSERT_*, which needs a void function. An
        // empty frame stands for failure instead, and callers test it with empty() before they
        // look at single bytes.
        if (writes.size() != 1 || writes[0].size() != NET_FRAME_SIZE)
            return {};
        // Simulated modules acknowledge the write and answer the read-back themselves; a reply
        // from the test would come on top of theirs.
        if (!simulator) {
            // The acknowledgement, then the read-back once it is asked for.
            EXPECT_TRUE(SendToWindow(EncodeWriteNetResult(CHOSEN, 1)));
            // The read-back request is awaited before it is answered: the success line comes only
            // when the acknowledgement and the record read back have both arrived.
            const auto readBack = [&] { return !requests(CMD_READ_NET).empty(); };
            EXPECT_TRUE(clock ? AsTimePasses(readBack) : WaitFor(readBack));
            // Echoes the very record that was written, as a module that took the write would
            // report it.
            EXPECT_TRUE(SendToWindow(EncodeReadNetReply(CHOSEN, RecordOf(writes[0]))));
            EXPECT_TRUE(LogReads("设置参数... \r\n下载网络参数成功！\r\n"));
            // Counted again at the end over everything gathered, so a write repeated during the
            // exchange is noticed.
            EXPECT_EQ(requests(CMD_WRITE_NET).size(), 1u);
        }
        return writes[0];
    }
};

// Opens the window without modules, builds one table of expected controls and walks it once. The
// ports and the read-only state of the eight connections are checked while the table is built, the
// other start-up values during the walk.
TEST_F(NetPage, BuildsItsControlsWithTheirStartUpValues) {
    ASSERT_NO_FATAL_FAILURE(Open(std::nullopt));
    NetworkPage& page = *window->networkPage();

    // A null startUp means that this table does not check the value: buttons have none, and the
    // port edits are compared in the loop that adds them.
    struct Control {
        const char* object;
        const char* label;  // text of the label beside it, or the button's text
        const char* access; // accessible name
        const char* startUp;
    };
    std::vector<Control> controls = {
        {"staticIpEdit", "静态IP：", "静态IP：", "192.168.0.9"},
        {"subnetMaskEdit", "子网掩码：", "子网掩码：", "255.255.255.0"},
        {"gatewayEdit", "网关地址：", "网关地址：", "192.168.0.1"},
        {"macEdit", "MAC地址：", "MAC地址：", "0A-1B-2C-00-00-00"},
        {"ipModeCombo", "IP获取方式：", "IP获取方式：", "StaticIP"},
        {"maxConnectionsCombo", "最大连接数量：", "最大连接数量：", "8"},
        {"workModeCombo", "工作模式：", "工作模式：", ""},
        {"configureButton", "参数配置", "参数配置", nullptr},
        {"factoryResetButton", "载入默认", "载入默认", nullptr},
        {"writeMacButton", "写MAC", "写MAC", nullptr},
    };
    std::vector<std::string> names; // keeps the composed names alive
    // The table keeps c_str() pointers into these strings. If the vector grew, the strings would
    // move and the pointers of short ones would dangle, so room for all of them, three for each
    // connection, is taken first.
    names.reserve(3 * CONNECTION_COUNT);
    for (size_t k = 0; k < CONNECTION_COUNT; ++k) {
        const EntryIds& e = ENTRIES[k];
        // Local and target port start out alike: 2000 for the first entry, 2001 for the second, up
        // to 2007 for the eighth.
        const std::string port = std::to_string(2000 + k);
        names.push_back(std::string(e.group) + " 本地端口：");
        controls.push_back({e.local, "本地端口：", names.back().c_str(), nullptr});
        names.push_back(std::string(e.group) + " 目标地址：");
        controls.push_back({e.address, "目标地址：", names.back().c_str(), "192.168.0.166"});
        names.push_back(std::string(e.group) + " 目标端口：");
        controls.push_back({e.target, "目标端口：", names.back().c_str(), nullptr});
        EXPECT_EQ(Net<QLineEdit>(e.local)->text().toStdString(), port);
        EXPECT_EQ(Net<QLineEdit>(e.target)->text().toStdString(), port);
        // Only the ModBus-TCP entry can be edited by the user; the other seven are shown
        // read-only.
        EXPECT_EQ(Net<QLineEdit>(e.local)->isReadOnly(), k != 0) << e.local;
        EXPECT_EQ(Net<QLineEdit>(e.address)->isReadOnly(), k != 0) << e.address;
        EXPECT_EQ(Net<QLineEdit>(e.target)->isReadOnly(), k != 0) << e.target;
    }

    // Accessible names must differ although visible labels repeat: "本地端口：" stands beside eight
    // edits, and only the group's prefix tells them apart for a screen reader.
    QSet<QString> seen;
    const QRect area = page.rect();
    for (const Control& c : controls) {
        QWidget* w = Net<QWidget>(c.object);
        ASSERT_NE(w, nullptr) << c.object;
        EXPECT_EQ(w->accessibleName(), QString::fromUtf8(c.access)) << c.object;
        EXPECT_FALSE(seen.contains(w->accessibleName())) << c.access;
        seen.insert(w->accessibleName());
        // Geometry is compared in the page's own coordinates, so a control that sits partly
        // outside the page and is cut off fails.
        EXPECT_TRUE(area.contains(InPage(page, w))) << c.object;
        if (auto* button = qobject_cast<QPushButton*>(w)) {
            EXPECT_EQ(button->text(), QString::fromUtf8(c.label));
            // A button carries its own text and has no label beside it, so the label checks do not
            // apply.
            continue;
        }
        auto* label = Child<QLabel>(page, LabelNameOf(c.object).c_str());
        ASSERT_NE(label, nullptr) << c.object;
        EXPECT_EQ(label->text(), QString::fromUtf8(c.label)) << c.object;
        // The buddy link is what lets a label's shortcut move the focus to its control, and it is
        // set separately from the label's position.
        EXPECT_EQ(label->buddy(), w) << c.object;
        EXPECT_TRUE(area.contains(InPage(page, label))) << c.object;
        if (!c.startUp)
            continue;
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            EXPECT_EQ(edit->text(), QString::fromUtf8(c.startUp)) << c.object;
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            EXPECT_EQ(combo->currentText(), QString::fromUtf8(c.startUp)) << c.object;
        }
    }

    QStringList titles;
    for (auto* group : page.findChildren<QGroupBox*>()) {
        titles << group->title();
        EXPECT_EQ(group->accessibleName(), group->title());
        EXPECT_TRUE(area.contains(InPage(page, group))) << group->title().toStdString();
    }
    // Sorted so that the comparison does not depend on the order in which the group boxes were
    // created.
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"ModBus-TCP", "服务器2", "服务器3", "服务器4", "服务器5",
                                   "服务器6", "服务器7", "服务器8"}));

    EXPECT_EQ(Items(Net<QComboBox>("workModeCombo")), (QStringList{"TCP Server", "TCP Client"}));
    EXPECT_EQ(Items(Net<QComboBox>("ipModeCombo")), (QStringList{"StaticIP", "DHCP/autoIP"}));
    EXPECT_EQ(Items(Net<QComboBox>("maxConnectionsCombo")),
              (QStringList{"0", "1", "2", "3", "4", "5", "6", "7", "8"}));
    // No work mode is preselected: index -1 goes with the empty text in the table above, whereas
    // the other two combos start on a real item.
    EXPECT_EQ(Net<QComboBox>("workModeCombo")->currentIndex(), -1);
    EXPECT_EQ(Net<QComboBox>("ipModeCombo")->currentIndex(), 0);
    EXPECT_EQ(Net<QComboBox>("maxConnectionsCombo")->currentIndex(), 8);
    // Shown, not taken: no module is chosen yet (FirstScreenTest).
    for (const char* name : {"staticIpEdit", "subnetMaskEdit", "gatewayEdit"})
        EXPECT_FALSE(Net<QLineEdit>(name)->isEnabled()) << name;
    // The values on the page are for show only; the state behind it still holds an empty record.
    EXPECT_EQ(window->chosen().netParamRecord, NetParamRecord{});
}

// The record is read while the other tab is in front, which proves that the page is filled by the
// read and not by being shown.
TEST_F(NetPage, ShowsTheChosenModulesRecordWhicheverTabIsShown) {
    ASSERT_NO_FATAL_FAILURE(Open(Modules(2)));
    ASSERT_NO_FATAL_FAILURE(ShowTab(1));
    Search();
    ASSERT_NO_FATAL_FAILURE(Choose(Module(1).mac));
    EXPECT_FALSE(window->networkPage()->isVisible());

    // Module(1) is the second simulated module, hence the MAC that ends in 02 and the address that
    // ends in 102.
    EXPECT_EQ(Net<QLineEdit>("macEdit")->text(), "02-00-00-00-00-02");
    EXPECT_EQ(Net<QLineEdit>("staticIpEdit")->text(), "192.168.0.102");
    EXPECT_EQ(Net<QLineEdit>("subnetMaskEdit")->text(), "255.255.255.0");
    EXPECT_EQ(Net<QLineEdit>("gatewayEdit")->text(), "192.168.0.1");
    EXPECT_EQ(Net<QComboBox>("ipModeCombo")->currentText(), "StaticIP");
    EXPECT_EQ(Net<QComboBox>("maxConnectionsCombo")->currentText(), "4");
    EXPECT_EQ(Net<QComboBox>("workModeCombo")->currentText(), "TCP Server");
    for (size_t k = 0; k < CONNECTION_COUNT; ++k) {
        // The first connection uses 502, the others 2000 + k. For k = 3 the port is 2003 and the
        // target address 192.168.0.13.
        const QString port = QString::number(k == 0 ? 502 : 2000 + k);
        EXPECT_EQ(Net<QLineEdit>(ENTRIES[k].local)->text(), port) << k;
        EXPECT_EQ(Net<QLineEdit>(ENTRIES[k].target)->text(), port) << k;
        EXPECT_EQ(Net<QLineEdit>(ENTRIES[k].address)->text(), QString("192.168.0.%1").arg(10 + k));
    }
}

TEST_F(NetPage, ConfigureWritesTheEditedValuesAndKeepsWhatThePageDoesNotShow) {
    ASSERT_NO_FATAL_FAILURE(OpenAndChoose(Modules(2), 0));
    // A copy taken before any edit; the expected record is built from it, so bytes that the page
    // does not show are compared too.
    const NetParamRecord before = Module(0).record;

    Type(Net<QLineEdit>("staticIpEdit"), "192.168.0.150");
    Type(Net<QLineEdit>("subnetMaskEdit"), "255.255.0.0");
    Type(Net<QLineEdit>("gatewayEdit"), "192.168.0.254");
    // Chinese text on purpose: it must reach the record as code page 936 bytes, which the expected
    // entry below encodes in the same way.
    Type(Net<QLineEdit>("modbusTcpTargetAddressEdit"), "温控网关.local");
    Type(Net<QLineEdit>("modbusTcpLocalPortEdit"), "503");
    Type(Net<QLineEdit>("modbusTcpTargetPortEdit"), "8080");
    // The items run from "0" to "8", so index 6 is the value 6.
    Net<QComboBox>("maxConnectionsCombo")->setCurrentIndex(6);
    Net<QComboBox>("workModeCombo")->setCurrentIndex(1);
    const std::vector<uint8_t> request = Configure();
    ASSERT_FALSE(request.empty());
    ASSERT_TRUE(LogReads("设置参数... \r\n下载网络参数成功！\r\n"));
    EXPECT_TRUE(
        WaitFor([&] { return InfoAreaText(*window) == "设置参数... \n下载网络参数成功！\n"; }));

    NetParamRecord expected = before;
    expected.setStaticIp(Ipv4(192, 168, 0, 150));
    expected.setSubnetMask(Ipv4(255, 255, 0, 0));
    expected.setGateway(Ipv4(192, 168, 0, 254));
    expected.setMaxConnections(6);
    expected.setWorkMode(WORK_MODE_CLIENT);
    // connection() returns a copy, so changes to it reach the record only through setConnection()
    // below.
    ConnectionEntry modbus = expected.connection(0);
    modbus.localPort = 503;
    modbus.targetPort = 8080;
    ASSERT_TRUE(SetTargetAddressText(modbus, EncodeCp936("温控网关.local").value()));
    expected.setConnection(0, modbus);

    EXPECT_EQ(RecordOf(request), expected);
    // The same record must be found in three places: in the request, in the window's state after
    // the read-back, and in the module itself.
    EXPECT_EQ(window->chosen().netParamRecord, expected);
    const sim::SimModule after = Module(0);
    EXPECT_EQ(after.record, expected);
    // These two ranges have no control on the page. They must come back as they were read, or a
    // configuration would overwrite settings the user never saw.
    EXPECT_TRUE(std::ranges::equal(after.record.carriedA(), before.carriedA()));
    EXPECT_TRUE(std::ranges::equal(after.record.carriedB(), before.carriedB()));
    // The byte the module left after the last address's terminator.
    EXPECT_EQ(after.record.connection(7).targetAddress[20], 0xEE);
    // The neighbour is compared with its default state, as a write meant for one MAC must leave
    // the others alone.
    EXPECT_EQ(Module(1).record, sim::DefaultModule(1).record);
    EXPECT_TRUE(boxes.boxes.empty());
}

// The simulated module answers each write with status 0, a refusal. The first one opens the
// warning, the second arrives while that box is still open, and both must leave the module and the
// page on the old record.
TEST_F(NetPage, ARefusedWriteShowsItsLineAndOneWarningThatBlocksNothing) {
    sim::SimOptions options = Modules(1);
    options.writeStatus = 0;
    ASSERT_NO_FATAL_FAILURE(OpenAndChoose(options, 0));

    // Keeps the warning open so that a second refusal can arrive behind it; a box closed at once
    // could not show whether boxes pile up.
    boxes.closeAtOnce = false;
    Type(Net<QLineEdit>("modbusTcpLocalPortEdit"), "503");
    ASSERT_FALSE(Configure().empty());
    ASSERT_TRUE(WaitFor([&] { return !boxes.boxes.empty(); }));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, "警告");
    EXPECT_EQ(boxes.boxes[0].text, "下载网络参数失败");
    EXPECT_EQ(boxes.boxes[0].icon, MessageBoxes::Icon::Question);
    EXPECT_EQ(boxes.boxes[0].owner, window.get());

    // The box stays open; a second refusal meanwhile adds its line, not a box.
    // The read-back put the module's record on the page: the change is typed
    // again, or the write would hold what the module has and be confirmed.
    Type(Net<QLineEdit>("modbusTcpLocalPortEdit"), "503");
    ASSERT_FALSE(Configure().empty());
    // Only the second attempt's lines are expected, since a new write starts the log afresh. The
    // state in brackets is the status byte the module returned.
    const std::string log = "设置参数... \r\n下载网络参数失败：设备拒绝写入（状态 0）\r\n";
    ASSERT_TRUE(LogReads(log));
    EXPECT_TRUE(WaitFor([&] { return InfoAreaText(*window) == Shown(log); }));
    EXPECT_EQ(boxes.openBoxes(), 1u);
    EXPECT_EQ(boxes.boxes.size(), 1u);
    boxes.closeAll();
    // Leaves time for a box that was held back until the first one closed; the count has to stay
    // at one.
    Settle(100ms);
    EXPECT_EQ(boxes.boxes.size(), 1u);

    // The module kept its record, and the read-back shows it on the page.
    EXPECT_EQ(Module(0).record, sim::DefaultModule(0).record);
    EXPECT_EQ(window->chosen().netParamRecord, sim::DefaultModule(0).record);
    // The typed 503 is gone: the page shows what the module really holds, not what was asked of
    // it.
    EXPECT_EQ(Net<QLineEdit>("modbusTcpLocalPortEdit")->text(),
              QString::number(sim::DefaultModule(0).record.connection(0).localPort));
}

// Start-up values, "TCP Server", a record that held zeros, MAC 0A-1B-2C-00-00-01.
TEST_F(NetPage, TheWorkedExampleGoesOutByteForByte) {
    ASSERT_NO_FATAL_FAILURE(Open(std::nullopt));
    ClickSearch();
    const Mac mac{0x0A, 0x1B, 0x2C, 0x00, 0x00, 0x01};
    // The test plays the module here, since no simulator runs: this reply is what puts the row
    // into the list.
    ASSERT_TRUE(SendToWindow(
        EncodeSearchReply(Ipv4(192, 168, 0, 9), mac, 0x0102, EncodeCp936("模块").value())));
    ASSERT_TRUE(WaitFor([&] { return window->deviceListModel().rowCount() == 1; }));
    window->stopSearch(); // no more rounds on the wire
    window->infoLog().clear();
    auto* list = Child<QTreeView>(*window, "deviceList");
    // The mouse events need a point inside the row, in viewport coordinates. The new reply is the
    // only row, so index 0 is enough.
    const QRect row = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_EQ(window->chosen().selectedDeviceMac, mac);
    EXPECT_EQ(Net<QLineEdit>("macEdit")->text(), "0A-1B-2C-00-00-01");
    // The module holds what the page shows at start-up.
    ASSERT_TRUE(SendToWindow(EncodeReadNetReply(mac, test::StartUpRecord())));
    ASSERT_TRUE(LogReads("读取参数...\r\n读取网络参数成功！\r\n"));

    const std::vector<uint8_t> expected = test::WriteNetExampleFrame();
    ASSERT_EQ(expected.size(), NET_FRAME_SIZE);

    // Opened after the read has finished, so its request is not among those caught and the
    // comparison can demand exactly one datagram.
    PortListener wire;
    ASSERT_TRUE(wire.ok());
    Click(Net<QPushButton>("configureButton"));
    EXPECT_EQ(Requests(wire), std::vector<std::vector<uint8_t>>{expected});
    // Nobody answers the write, so the log stops at the line that announces it.
    EXPECT_EQ(window->infoLog().text(), "设置参数... \r\n");
}

// Follows the choice through one round: the edits are closed, the mode is sent and stored, and a
// fresh choice of the module shows it again.
TEST_F(NetPage, DhcpDisablesTheAddressEditsSendsZeroAndIsReadBack) {
    ASSERT_NO_FATAL_FAILURE(OpenAndChoose(Modules(1), 0));
    const char* addressEdits[] = {"staticIpEdit", "subnetMaskEdit", "gatewayEdit"};

    Net<QComboBox>("ipModeCombo")->setCurrentIndex(1);
    for (const char* name : addressEdits)
        EXPECT_FALSE(Net<QLineEdit>(name)->isEnabled()) << name;
    const std::vector<uint8_t> request = Configure();
    ASSERT_FALSE(request.empty());
    // Four header bytes and six bytes of MAC come before it, so index 10 is the first byte after
    // the address: the IP mode.
    EXPECT_EQ(request[10], 0x00);
    // Disabled, yet still read and sent.
    EXPECT_EQ(RecordOf(request).staticIp(), Ipv4(192, 168, 0, 101));
    ASSERT_TRUE(LogReads("设置参数... \r\n下载网络参数成功！\r\n"));
    EXPECT_EQ(Module(0).record.ipMode(), 0x00);

    Net<QComboBox>("ipModeCombo")->setCurrentIndex(0);
    for (const char* name : addressEdits)
        EXPECT_TRUE(Net<QLineEdit>(name)->isEnabled()) << name;
    // Switching back to a static address finds the old text still in the edit; disabling did not
    // empty it.
    EXPECT_EQ(Net<QLineEdit>("staticIpEdit")->text(), "192.168.0.101");

    // The page was just set to StaticIP without being written. Choosing the module again reads it,
    // and its stored DHCP mode replaces the unsaved choice.
    ASSERT_NO_FATAL_FAILURE(Choose(Module(0).mac));
    EXPECT_EQ(Net<QComboBox>("ipModeCombo")->currentText(), "DHCP/autoIP");
    for (const char* name : addressEdits)
        EXPECT_FALSE(Net<QLineEdit>(name)->isEnabled()) << name;
}

// Each case goes through the page both ways: the bytes read decide which items are selected, and
// the selected items decide which bytes are sent. An odd value is thus replaced by the value of
// the item shown for it.
TEST_F(NetPage, ShowsModesAndConnectionLimitsByTheRecordsRules) {
    ASSERT_NO_FATAL_FAILURE(OpenOffline());
    struct Case {
        uint8_t ipMode, maxConnections, workMode;
        int ipIndex, maxIndex, workIndex;
        uint8_t sentIpMode, sentMax, sentWork;
    };
    // The top bit alone decides the IP mode: 0x81 selects StaticIP and goes out as 0x80, 0x7F
    // selects DHCP and goes out as 0x00. A limit above 8 selects no item and is sent as 0xFF. 'S'
    // is the server, any other work mode counts as client, so 'X' goes out as 'C'.
    const Case cases[] = {
        {0x81, 9, 'S', 0, -1, 0, 0x80, 0xFF, 'S'},
        {0x7F, 0xFF, 'C', 1, -1, 1, 0x00, 0xFF, 'C'},
        {0x00, 8, 'X', 1, 8, 1, 0x00, 8, 'C'},
        {0x80, 0, 0x00, 0, 0, 1, 0x80, 0, 'C'},
    };
    for (const Case& c : cases) {
        NetParamRecord record = test::TypicalRecord();
        record.setIpMode(c.ipMode);
        record.setMaxConnections(c.maxConnections);
        record.setWorkMode(c.workMode);
        ASSERT_NO_FATAL_FAILURE(ReadIn(record));
        EXPECT_EQ(Net<QComboBox>("ipModeCombo")->currentIndex(), c.ipIndex) << int(c.ipMode);
        EXPECT_EQ(Net<QComboBox>("maxConnectionsCombo")->currentIndex(), c.maxIndex);
        // With no item selected the combo must look empty, and not show an item that the module
        // never reported.
        EXPECT_EQ(Net<QComboBox>("maxConnectionsCombo")->currentText().isEmpty(), c.maxIndex < 0);
        EXPECT_EQ(Net<QComboBox>("workModeCombo")->currentIndex(), c.workIndex);
        EXPECT_EQ(Net<QLineEdit>("staticIpEdit")->isEnabled(), c.ipIndex == 0);

        // Nothing is edited between the read and the click, so a difference in these three bytes
        // comes from the page's own rules.
        const NetParamRecord sent = RecordOf(Configure());
        EXPECT_EQ(sent.ipMode(), c.sentIpMode) << int(c.ipMode);
        EXPECT_EQ(sent.maxConnections(), c.sentMax) << int(c.maxConnections);
        EXPECT_EQ(sent.workMode(), c.sentWork) << int(c.workMode);
    }
}

// Whatever bytes a module sent, a page nobody touched sends them back, addresses
// that are not valid code page 936 included.
TEST_F(NetPage, AnUntouchedPageWritesBackExactlyWhatItRead) {
    ASSERT_NO_FATAL_FAILURE(OpenOffline());
    // Makes a record whose bytes are mostly a pattern and sets only the fields that the page would
    // otherwise normalise or refuse. A byte lost or moved on the way through the page then shows
    // up in the comparison.
    const auto arbitrary = [](uint8_t ipMode, uint8_t maxConnections, uint8_t workMode,
                              unsigned seed) {
        NetParamRecord record;
        // Steps of 37 taken modulo 256: with seed 11 the bytes are 11, 48, 85 and so on. As 37 is
        // odd, no value returns within 256 bytes, so a shifted field cannot pass unnoticed.
        for (size_t i = 0; i < NET_RECORD_SIZE; ++i)
            record.bytes[i] = static_cast<uint8_t>(i * 37 + seed);
        record.setIpMode(ipMode);
        record.setMaxConnections(maxConnections);
        record.setWorkMode(workMode);
        // Addresses a module can use, else the page refuses them (the gateway
        // outside the subnet is asked about and taken).
        record.setStaticIp(Ipv4(10, 1, 2, seed));
        record.setSubnetMask(Ipv4(255, 255, 255, 0));
        // 0x80 0xFF and a lone lead byte: no code page 936 text.
        ConnectionEntry first = record.connection(0);
        // Bytes that do not decode have no text to be encoded from, so a page that rebuilt the
        // address from its edit would send something else.
        const uint8_t odd[] = {0x31, 0x80, 0xFF, 0x20, 0x81};
        EXPECT_TRUE(SetTargetAddressText(first, odd));
        record.setConnection(0, first);
        ConnectionEntry second = record.connection(1);
        const uint8_t broken[] = {0xB0, 0x41, 0xFE};
        EXPECT_TRUE(SetTargetAddressText(second, broken));
        record.setConnection(1, second);
        // As a read keeps it: every address terminated in its 30th byte.
        for (size_t k = 0; k < CONNECTION_COUNT; ++k)
            record.bytes[NetParamRecord::kConnections + k * CONNECTION_ENTRY_SIZE + 4 +
                         TARGET_ADDRESS_MAX_TEXT] = 0;
        return record;
    };
    // The two patterned records cover static with client and DHCP with server; the third is an
    // ordinary record.
    const NetParamRecord records[] = {
        arbitrary(IP_MODE_STATIC, 5, WORK_MODE_CLIENT, 11),
        arbitrary(IP_MODE_DHCP, 0, WORK_MODE_SERVER, 200),
        test::TypicalRecord(),
    };
    for (const NetParamRecord& record : records) {
        ASSERT_NO_FATAL_FAILURE(ReadIn(record));
        const NetParamRecord sent = RecordOf(Configure());
        // Whole records are compared, so this covers hidden fields and the bytes behind an
        // address's terminator as well.
        EXPECT_EQ(sent, record);
    }

    // Edited and put back as it was read: still the bytes the module sent.
    ASSERT_NO_FATAL_FAILURE(ReadIn(records[0]));
    auto* address = Net<QLineEdit>("modbusTcpTargetAddressEdit");
    const QString asRead = address->text();
    // The text changes and then returns to the one shown after the read. The page must recognise
    // it and send the bytes it read, since encoding the shown text could not give them back.
    Type(address, "x");
    address->setText(asRead);
    EXPECT_EQ(RecordOf(Configure()), records[0]);
}

// Each case starts from a fresh read, spoils one edit, clicks and expects five things: the exact
// refusal, no request waiting, the focus on the faulty edit, the state's record untouched and the
// typed text left in place for correction.
TEST_F(NetPage, RefusesTypedValuesThatCannotBeSentAndSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(OpenOffline());
    const char* const UNUSABLE_IP = "不合格的静态IP地址: 应为单播主机地址，即 1.0.0.0 到 "
                                    "223.255.255.255（127.x.x.x 除外）!!!\r\n";
    struct Case {
        const char* edit;
        QString text;
        std::string line;
    };
    // Fifteen characters of two bytes each make 30, one more than the 29 an address may hold,
    // although the text is short when counted in characters.
    const QString cjk15 = QString::fromUtf8("温湿度模块温湿度模块温湿度模块"); // 30 bytes
    // The second line says what is allowed.
    const std::string ADDRESS = "应为四个 0 到 255 的数，以点分隔，如 192.168.0.9\r\n";
    const std::string PORT = "应为 0 到 65535 的整数\r\n";
    const std::string TARGET = "最多 29 个字节的文字（一个汉字占两个字节）\r\n";
    const Case cases[] = {
        {"staticIpEdit", "1.2.3.300", "不合格的静态IP地址格式!!!\r\n" + ADDRESS},
        {"staticIpEdit", "192.168.0.9x", "不合格的静态IP地址格式!!!\r\n" + ADDRESS},
        {"staticIpEdit", "", "不合格的静态IP地址格式!!!\r\n" + ADDRESS},
        {"subnetMaskEdit", "255.255.255", "不合格的子网掩码格式!!!\r\n" + ADDRESS},
        {"gatewayEdit", "10.0.0.1.5", "不合格的网关地址格式!!!\r\n" + ADDRESS},
        {"gatewayEdit", "192.168.0.-1", "不合格的网关地址格式!!!\r\n" + ADDRESS},
        // Well formed, yet no module could be reached at them.
        {"staticIpEdit", "0.0.0.0", UNUSABLE_IP},
        {"staticIpEdit", "255.255.255.255", UNUSABLE_IP},
        {"staticIpEdit", "224.0.0.5", UNUSABLE_IP},
        {"staticIpEdit", "127.0.0.1", UNUSABLE_IP},
        {"staticIpEdit", "0.1.2.3", UNUSABLE_IP},
        {"staticIpEdit", "240.0.0.1", UNUSABLE_IP},
        // The record's subnet is 10.1.0.0/16.
        {"staticIpEdit", "10.1.255.255",
         "不合格的静态IP地址: 10.1.255.255 是子网的广播地址，应为 10.1.0.1 到 10.1.255.254 "
         "之间的地址!!!\r\n"},
        {"staticIpEdit", "10.1.0.0",
         "不合格的静态IP地址: 10.1.0.0 是子网的网络地址，应为 10.1.0.1 到 10.1.255.254 "
         "之间的地址!!!\r\n"},
        {"staticIpEdit", " 10.1.2.4", "不合格的静态IP地址格式!!!\r\n" + ADDRESS},
        {"subnetMaskEdit", "0.0.0.0",
         "不合格的子网掩码: 不能是0.0.0.0，应如255.255.255.0，掩码中的1从最高位起连续!!!\r\n"},
        {"gatewayEdit", "10.1.255.255",
         "不合格的网关地址: 10.1.255.255 是子网的广播地址，应为 10.1.0.1 到 10.1.255.254 "
         "之间的地址!!!\r\n"},
        {"gatewayEdit", "10.1.2.3",
         "不合格的网关地址: 不能与静态IP 10.1.2.3 相同，应为子网内的另一地址（10.1.0.1 到 "
         "10.1.255.254）!!!\r\n"},
        {"modbusTcpLocalPortEdit", "0",
         "不合格的端口号: ModBus-TCP 本地端口不能是0，应为 1 到 65535!!!\r\n"},
        {"modbusTcpLocalPortEdit", " 600", "不合格的端口号: ModBus-TCP 本地端口!!!\r\n" + PORT},
        {"subnetMaskEdit", "255.0.255.0", "不合格的子网掩码: 掩码中的1必须连续!!!\r\n"},
        {"modbusTcpLocalPortEdit", "70000", "不合格的端口号: ModBus-TCP 本地端口!!!\r\n" + PORT},
        {"modbusTcpLocalPortEdit", "80x", "不合格的端口号: ModBus-TCP 本地端口!!!\r\n" + PORT},
        {"modbusTcpTargetPortEdit", "-1", "不合格的端口号: ModBus-TCP 目标端口!!!\r\n" + PORT},
        {"modbusTcpTargetPortEdit", "", "不合格的端口号: ModBus-TCP 目标端口!!!\r\n" + PORT},
        {"modbusTcpTargetAddressEdit", QString(30, 'a'),
         "不合格的目标地址: ModBus-TCP!!!\r\n" + TARGET},
        {"modbusTcpTargetAddressEdit", cjk15, "不合格的目标地址: ModBus-TCP!!!\r\n" + TARGET},
        {"modbusTcpTargetAddressEdit", QString::fromUtf8("模块ก"),
         "不合格的目标地址: ModBus-TCP!!!\r\n" + TARGET},
        // Read-only: only the program fills them, but they are checked all the same.
        {"server2TargetPortEdit", "65536", "不合格的端口号: 服务器2 目标端口!!!\r\n" + PORT},
        {"server8LocalPortEdit", "x", "不合格的端口号: 服务器8 本地端口!!!\r\n" + PORT},
        {"server8TargetAddressEdit", QString(30, 'b'), "不合格的目标地址: 服务器8!!!\r\n" + TARGET},
    };
    const NetParamRecord record = test::TypicalRecord();
    // One listener stays open over all cases, so a single check after the loop covers every
    // refused click.
    PortListener wire;
    ASSERT_TRUE(wire.ok());
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(ReadIn(record));
        auto* edit = Net<QLineEdit>(c.edit);
        // Key presses do not change a read-only edit, so its text is set directly.
        if (edit->isReadOnly())
            edit->setText(c.text);
        else
            Type(edit, c.text);
        Click(Net<QPushButton>("configureButton"));
        QCoreApplication::processEvents();
        // Refused before anything was asked: no request waits.
        EXPECT_FALSE(window->exchange().nextDeadline()) << c.edit << " " << c.text.toStdString();
        // The refusal is the whole log: it has replaced the line of the read before it, and no
        // line announces a write.
        EXPECT_EQ(window->infoLog().text(), c.line) << c.edit << " " << c.text.toStdString();
        EXPECT_TRUE(WaitFor([&] { return InfoAreaText(*window) == Shown(c.line); }));
        // The focus moves to the edit at fault, which tells the user where to correct when several
        // edits look alike.
        EXPECT_EQ(window->focusWidget(), edit) << c.edit;
        EXPECT_EQ(window->chosen().netParamRecord, record) << c.edit;
        EXPECT_EQ(edit->text(), c.text);
    }
    // Only the read requests of ReadIn went out, in any row.
    EXPECT_TRUE(Requests(wire, CMD_WRITE_NET).empty());
    // The same page with good values goes out.
    ASSERT_NO_FATAL_FAILURE(ReadIn(record));
    // Counterpart to the refusals: the same record goes out when nothing is spoilt, so the cases
    // above failed because of their one bad value.
    EXPECT_EQ(RecordOf(Configure()), record);
}

// The accepted side of the limits tested above: the largest port, and addresses of exactly 29
// bytes both in plain letters and in mixed text.
TEST_F(NetPage, TakesWholeValuesAndAddressesOfUpTo29Bytes) {
    ASSERT_NO_FATAL_FAILURE(OpenOffline());
    // Fourteen characters of two bytes and one letter: 28 + 1 = 29, the longest address that is
    // accepted.
    const QString cjk14 = QString::fromUtf8("温湿度模块温湿度模块温湿度模") + "x"; // 29 bytes
    struct Case {
        const char* edit;
        QString text;
        std::function<void(const NetParamRecord&)> check;
    };
    const Case cases[] = {
        {"staticIpEdit", "192.168.0.77",
         [](const NetParamRecord& r) { EXPECT_EQ(r.staticIp(), Ipv4(192, 168, 0, 77)); }},
        {"subnetMaskEdit", "255.255.255.0",
         [](const NetParamRecord& r) { EXPECT_EQ(r.subnetMask(), Ipv4(255, 255, 255, 0)); }},
        {"modbusTcpLocalPortEdit", "502",
         [](const NetParamRecord& r) { EXPECT_EQ(r.connection(0).localPort, 502); }},
        {"modbusTcpTargetPortEdit", "65535",
         [](const NetParamRecord& r) { EXPECT_EQ(r.connection(0).targetPort, 65535); }},
        {"modbusTcpTargetAddressEdit", QString(29, 'a'),
         [](const NetParamRecord& r) {
             const auto field = r.connection(0).targetAddress;
             // All 29 places hold the letter and the thirtieth byte is zero: the longest address
             // still keeps its terminator.
             EXPECT_EQ(std::count(field.begin(), field.begin() + 29, 'a'), 29);
             EXPECT_EQ(field[29], 0);
         }},
        {"modbusTcpTargetAddressEdit", cjk14,
         [&](const NetParamRecord& r) {
             const ConnectionEntry entry = r.connection(0);
             const auto text = TargetAddressText(entry);
             // Compared as bytes, because the limit counts encoded bytes and a character cut in
             // half at the end would show here.
             EXPECT_EQ(std::vector<uint8_t>(text.begin(), text.end()),
                       EncodeCp936(cjk14.toStdString()).value());
         }},
    };
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(ReadIn(test::TypicalRecord()));
        Type(Net<QLineEdit>(c.edit), c.text);
        const std::vector<uint8_t> request = Configure();
        // Stops the case before the request is decoded, as Configure returns an empty frame when
        // the write did not go out as expected.
        ASSERT_FALSE(request.empty()) << c.edit;
        c.check(RecordOf(request));
    }
}

// First the module is moved away from its defaults, so that a reset which did nothing cannot pass.
// Then the question is answered with no and with yes, and the yes is followed through the search
// to the fresh reads of both pages.
TEST_F(NetPage, LoadDefaultsAsksThenRestoresTheFactorySettingsAndSeesTheModuleAnswer) {
    ASSERT_NO_FATAL_FAILURE(OpenAndChoose(Modules(2), 1));
    Type(Net<QLineEdit>("modbusTcpLocalPortEdit"), "503");
    ASSERT_FALSE(Configure().empty());
    ASSERT_TRUE(LogReads("设置参数... \r\n下载网络参数成功！\r\n"));
    ASSERT_EQ(Module(1).record.connection(0).localPort, 503);

    PortListener wire;
    ASSERT_TRUE(wire.ok());
    // The question is answered with no first: the log must say so, the wire must stay silent and
    // the module must keep port 503.
    boxes.answer = false;
    Click(Net<QPushButton>("factoryResetButton"));
    ASSERT_EQ(boxes.questions.size(), 1u);
    EXPECT_EQ(boxes.questions[0], "确定要将此设备恢复出厂设置吗？\n\n"
                                  "192.168.0.102  温湿度模块-2  02-00-00-00-00-02");
    EXPECT_EQ(window->infoLog().text(), "已取消，未发送任何数据\r\n");
    EXPECT_TRUE(Requests(wire).empty());
    EXPECT_EQ(Module(1).record.connection(0).localPort, 503);

    boxes.answer = true;
    Click(Net<QPushButton>("factoryResetButton"));
    EXPECT_EQ(window->infoLog().text(), "恢复出厂设置...\r\n");
    // The reset, then a search that finds the module again.
    const auto sent = Requests(wire);
    // At least two, because the search may be repeated while the module is awaited; only the order
    // of the first two is fixed.
    ASSERT_GE(sent.size(), 2u);
    // The frame names the module by its MAC, and its last byte is the sum from the command byte
    // on: 06 + 02 + 02 = 0A.
    EXPECT_EQ(sent[0], test::Hex("AA 00 07 06 02 00 00 00 00 02 0A"));
    EXPECT_EQ(sent[1], test::Hex("AA 00 01 02 02"));
    // Then both pages read the module afresh: nothing from before is written back.
    const std::string reset = "恢复出厂设置...\r\n恢复出厂设置成功，设备已应答搜索\r\n";
    // The two pages are read independently and either may finish first, so both orders of the
    // success lines are accepted.
    EXPECT_TRUE(WaitFor([&] {
        return window->infoLog().text() == reset + "读取网络参数成功！\r\n读取设备参数成功！\r\n" ||
               window->infoLog().text() == reset + "读取设备参数成功！\r\n读取网络参数成功！\r\n";
    })) << window->infoLog().text();
    EXPECT_EQ(Module(1), sim::DefaultModule(1));
    EXPECT_EQ(Net<QLineEdit>("modbusTcpLocalPortEdit")->text(),
              QString::number(sim::DefaultModule(1).record.connection(0).localPort));
    EXPECT_EQ(window->chosen().netParamRecord, sim::DefaultModule(1).record);
    // The reset made the values read earlier stale; the device parameters must again count as this
    // module's own after the new read.
    EXPECT_TRUE(window->chosen().deviceParamsAreChosenModules());
    // The module found by the search is the one already listed, so it must not appear as a third
    // row.
    EXPECT_EQ(window->deviceListModel().rowCount(), 2);
}

// Follows one MAC change from the question to the confirmed answer, then checks that the state,
// the edit, the list and the header have all moved to the new address.
TEST_F(NetPage, WriteMacAsksThenFollowsTheModuleToItsNewMac) {
    ASSERT_NO_FATAL_FAILURE(OpenAndChoose(Modules(2), 1));
    const Mac fresh{0x02, 0x00, 0x00, 0x00, 0x00, 0x2A};

    PortListener wire;
    ASSERT_TRUE(wire.ok());
    // Typed in lower case on purpose: the question and, later, the edit show the same address in
    // upper case.
    Type(Net<QLineEdit>("macEdit"), "02-00-00-00-00-2a");
    Click(Net<QPushButton>("writeMacButton"));
    ASSERT_EQ(boxes.questions.size(), 1u);
    EXPECT_EQ(boxes.questions[0], "确定要把此设备的MAC地址改为 02-00-00-00-00-2A 吗？\n\n"
                                  "192.168.0.102  温湿度模块-2  02-00-00-00-00-02");
    EXPECT_EQ(window->infoLog().text(), "写入MAC地址...\r\n");
    EXPECT_TRUE(LogReads("写入MAC地址...\r\n写入MAC地址成功，设备以新MAC地址应答\r\n"));
    // Search rounds look for the new MAC first, then the one write, then search
    // rounds confirm the module answers with it; nothing else goes out.
    const auto sent = Requests(wire);
    // The old MAC comes first and names the module addressed, the new one follows as the data. The
    // last byte is the sum from the command on: 0F + 02 + 02 + 02 + 2A = 3F.
    const std::vector<uint8_t> write =
        test::Hex("AA 00 0D 0F 02 00 00 00 00 02 02 00 00 00 00 2A 3F");
    const auto at = std::ranges::find(sent, write);
    // Checked with ASSERT because the line that looks at at + 1 needs a position inside the list.
    ASSERT_NE(at, sent.end());
    EXPECT_EQ(std::ranges::count(sent, write), 1);
    // Searches must stand on both sides of the write: before it, to learn whether the new MAC is
    // already in use, and after it, to see the module answer.
    EXPECT_NE(at, sent.begin());
    EXPECT_NE(at + 1, sent.end());
    const std::vector<uint8_t> search = test::Hex("AA 00 01 02 02");
    // Everything sent except the single write is a search frame, so no other command can hide
    // among the rounds.
    EXPECT_EQ(std::ranges::count(sent, search), static_cast<long>(sent.size()) - 1);
    EXPECT_EQ(Module(1).mac, fresh);

    // The pages and the list follow: what was read stays this module's.
    const auto& state = window->chosen();
    EXPECT_EQ(state.selectedDeviceMac, fresh);
    // The record was read under the old MAC. It must still count as the chosen module's, otherwise
    // the configuration at the end would be refused until another read.
    EXPECT_TRUE(state.netRecordIsChosenModules());
    EXPECT_EQ(Net<QLineEdit>("macEdit")->text(), "02-00-00-00-00-2A");
    // The row is changed in place: two rows remain, and the old MAC is no longer among them.
    QStringList macs;
    for (int r = 0; r < window->deviceListModel().rowCount(); ++r)
        macs << window->deviceListModel().text(r, 2);
    macs.sort();
    EXPECT_EQ(macs, (QStringList{"020000000001", "02000000002A"}));
    EXPECT_EQ(Child<QLabel>(*window, "moduleHeader")->text(),
              "当前设备：192.168.0.102  温湿度模块-2  02000000002A");
    // A configuration straight after the change works without a new read and is addressed to the
    // module's new MAC.
    EXPECT_FALSE(Configure().empty());
}

// Here the test keeps answering as the old module while the fake clock runs, so the whole wait
// passes without real seconds.
TEST_F(NetPage, AMacWriteTheModuleIgnoredIsReportedAsFailed) {
    ASSERT_NO_FATAL_FAILURE(Open(std::nullopt, true));
    Search();
    // The module is put into the state directly instead of by a double-click, so no read is
    // started and the log stays free for the MAC write.
    DeviceEntry module;
    module.mac = CHOSEN;
    module.addressText = "192.168.0.9";
    window->chosen().choose(module);
    // A successful read normally opens the edits. None takes place here, so they are opened by
    // hand to let the new MAC be typed.
    window->networkPage()->setValuesEnabled(true);

    Type(Net<QLineEdit>("macEdit"), "02-00-00-00-00-2A");
    Click(Net<QPushButton>("writeMacButton"));
    ASSERT_EQ(window->infoLog().text(), "写入MAC地址...\r\n");
    // The module goes on answering searches under its old MAC, through the look
    // before the write and the 8 s of looking after it, on the fake clock.
    for (int i = 0; i < 40 && window->infoLog().text() == "写入MAC地址...\r\n"; ++i) {
        ASSERT_TRUE(SendToWindow(EncodeSearchReply(Ipv4(192, 168, 0, 9), CHOSEN, 0x0102, {})));
        AsTimePasses([&] { return window->infoLog().text() != "写入MAC地址...\r\n"; }, 500ms);
    }
    EXPECT_EQ(window->infoLog().text(),
              "写入MAC地址...\r\n写入MAC地址失败：设备仍使用原MAC地址\r\n");
    // The selection must stay on the old MAC, the only one under which the module still answers.
    EXPECT_EQ(window->chosen().selectedDeviceMac, CHOSEN);
}

TEST_F(NetPage, AnInvalidOrUnusableMacIsRefusedAndNothingIsSent) {
    ASSERT_NO_FATAL_FAILURE(OpenOffline());
    auto* edit = Net<QLineEdit>("macEdit");
    PortListener wire;
    ASSERT_TRUE(wire.ok());
    const std::string badFormat =
        "不合格的MAC地址格式!!!\r\n应为六个两位十六进制数，以“-”分隔，如 0A-1B-2C-00-00-00\r\n";
    const std::string unusable = "不合格的MAC地址: 不能是全零、广播或组播地址!!!\r\n";
    // The second member is a reference, so the table shares the two message strings above, which
    // live as long as it does. The last three texts are well formed but unusable; in 01-00-5E the
    // lowest bit of the first octet marks a group address.
    const std::pair<const char*, const std::string&> cases[] = {
        {"02:00:00:00:00:09", badFormat}, {" 02-00-00-00-00-09", badFormat},
        {"02-00-00-00-00-0", badFormat},  {"", badFormat},
        {"0G-00-00-00-00-01", badFormat}, {"00-00-00-00-00-00", unusable},
        {"FF-FF-FF-FF-FF-FF", unusable},  {"01-00-5E-00-00-01", unusable},
    };
    for (const auto& [text, line] : cases) {
        Type(edit, text);
        Click(Net<QPushButton>("writeMacButton"));
        EXPECT_EQ(window->infoLog().text(), line) << text;
        EXPECT_EQ(edit->text(), text);
        EXPECT_EQ(window->focusWidget(), edit);
    }
    // One check for all cases: neither a search for the new MAC nor a question to the user may
    // come before the text is accepted.
    EXPECT_TRUE(Requests(wire).empty());
    EXPECT_TRUE(boxes.questions.empty());

    // A seventh octet is ignored; the text is taken.
    Type(edit, "0a-1b-2c-00-00-02-99");
    Click(Net<QPushButton>("writeMacButton"));
    EXPECT_EQ(window->infoLog().text(), "写入MAC地址...\r\n");
    // The write follows the search rounds that look for the new MAC.
    std::vector<std::vector<uint8_t>> sent;
    // Early passes may see only search rounds, so the wire is read up to twenty times until the
    // write shows up.
    for (int i = 0; i < 20 && sent.empty(); ++i)
        sent = Requests(wire, CMD_WRITE_MAC);
    ASSERT_EQ(sent.size(), 1u);
    // The request holds the first six octets in order; the 99 typed after them has left no trace.
    EXPECT_EQ(sent[0], EncodeWriteMacRequest(CHOSEN, Mac{0x0A, 0x1B, 0x2C, 0x00, 0x00, 0x02}));
}

// The buttons can be clicked without a module, so the click itself has to refuse. The loop expects
// the same single line from all three, which also shows that the lines do not pile up.
TEST_F(NetPage, NothingGoesOutBeforeAModuleIsChosen) {
    ASSERT_NO_FATAL_FAILURE(Open(std::nullopt));
    Search();
    PortListener wire;
    ASSERT_TRUE(wire.ok());
    for (const char* button : {"configureButton", "factoryResetButton", "writeMacButton"}) {
        Click(Net<QPushButton>(button));
        EXPECT_EQ(window->infoLog().text(), "请先在设备列表中双击选择设备\r\n") << button;
    }
    EXPECT_TRUE(Requests(wire).empty());
    // The missing module is noticed before any confirmation, so the user is not asked about a
    // device that was never picked.
    EXPECT_TRUE(boxes.questions.empty());
}

// The fault a new user met: a failed read left the last module's record in the
// page, and "参数配置" wrote it into the newly chosen module.
TEST_F(NetPage, AfterAFailedReadTheOtherModulesRecordIsNeverWritten) {
    ASSERT_NO_FATAL_FAILURE(Open(std::nullopt, true));
    ClickSearch();
    const Mac first{0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
    const Mac silent{0x02, 0x00, 0x00, 0x00, 0x00, 0x02};
    // Both replies carry the same IP address and differ only in the MAC, yet two rows are
    // expected: the list tells modules apart by their MAC.
    for (const Mac& mac : {first, silent})
        ASSERT_TRUE(SendToWindow(EncodeSearchReply(Ipv4(192, 168, 0, 9), mac, 0x0102, {})));
    ASSERT_TRUE(WaitFor([&] { return window->deviceListModel().rowCount() == 2; }));
    window->stopSearch();
    auto choose = [&](const Mac& mac) {
        auto* list = Child<QTreeView>(*window, "deviceList");
        // Finds the row by its MAC text rather than by the order of the replies. With two rows, a
        // module that is not in the first must be in the second.
        const bool onTop =
            window->deviceListModel().text(0, 2) == QString::fromStdString(MacListText(mac));
        const QRect rect = list->visualRect(list->model()->index(onTop ? 0 : 1, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    };
    choose(first);
    ASSERT_TRUE(SendToWindow(EncodeReadNetReply(first, test::TypicalRecord())));
    ASSERT_TRUE(LogReads("读取参数...\r\n读取网络参数成功！\r\n"));
    // Makes sure the first module's values are on the page; without them the later click would
    // have nothing wrong to write.
    ASSERT_EQ(Net<QLineEdit>("staticIpEdit")->text(), "10.1.2.3");

    // Opened after the first module has been read, so the read requests counted at the end belong
    // to the silent one.
    PortListener wire;
    ASSERT_TRUE(wire.ok());
    choose(silent);
    ASSERT_EQ(window->chosen().selectedDeviceMac, silent);
    // Two attempts of two seconds each, then the line says so.
    ASSERT_TRUE(LogReads("读取参数...\r\n读取网络参数失败：设备无应答\r\n"));
    Click(Net<QPushButton>("configureButton"));
    EXPECT_EQ(window->infoLog().text(), "请先读取所选设备的网络参数（双击设备列表中的设备）\r\n");
    // Two requests match the two attempts: the refused click on the button did not start a third
    // read by itself.
    EXPECT_EQ(Requests(wire, CMD_READ_NET).size(), 2u);
    EXPECT_TRUE(Requests(wire, CMD_WRITE_NET).empty());
}

// Such a gateway is unusual but may be wanted, so the page asks instead of refusing. Both answers
// are tried, then DHCP, where no question may appear.
TEST_F(NetPage, AGatewayOutsideTheSubnetIsAskedAbout) {
    ASSERT_NO_FATAL_FAILURE(OpenOffline());
    ASSERT_NO_FATAL_FAILURE(ReadIn(test::TypicalRecord()));
    PortListener wire;
    ASSERT_TRUE(wire.ok());
    Type(Net<QLineEdit>("gatewayEdit"), "10.0.0.1");
    boxes.answer = false;
    Click(Net<QPushButton>("configureButton"));
    ASSERT_EQ(boxes.questions.size(), 1u);
    EXPECT_EQ(boxes.questions[0], "网关地址 10.0.0.1 不在静态IP 10.1.2.3（子网掩码 "
                                  "255.255.0.0）的子网内。\n仍要写入吗？");
    EXPECT_EQ(window->infoLog().text(), "已取消，未发送任何数据\r\n");
    EXPECT_TRUE(Requests(wire).empty());
    // After the no, the state still holds the record as read; the typed gateway is on the page
    // only.
    EXPECT_EQ(window->chosen().netParamRecord, test::TypicalRecord());

    boxes.answer = true;
    EXPECT_EQ(RecordOf(Configure()).gateway(), Ipv4(10, 0, 0, 1));
    // DHCP does not use the addresses: no question.
    Net<QComboBox>("ipModeCombo")->setCurrentIndex(1);
    EXPECT_FALSE(Configure().empty());
    // One question from the refusal and one from the accepted write: the DHCP write has added
    // none.
    EXPECT_EQ(boxes.questions.size(), 2u);
}

} // namespace
} // namespace velqor::apptest
