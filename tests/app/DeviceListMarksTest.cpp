// What the device list marks, how it sorts and filters, and what a saved list
// holds: on the model alone, without a window or sockets.

#include "AppTestSupport.h"

#include "DeviceListExport.h"
#include "DeviceListModel.h"
#include "DeviceListProxy.h"
#include "ModuleConflicts.h"
#include "PlainText.h"

#include "JsonDocument.h"
#include "Mac.h"
#include "TextParsers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velqor::apptest {
namespace {

// The tests follow a module from its answer to a saved file. ModuleConflicts collects pairs of MAC
// and IP, derives marks from them and tells through add() when a row listed earlier gets a new
// mark. DeviceListModel shows such marks as icons and texts, DeviceListProxy orders and filters
// its rows, and the CSV and JSON writers take rows of the model by number. Two facts run through
// the tests: a new row goes on top, so row 0 is the newest, and a later answer can change the
// marks of an earlier module.
Mac MacNo(uint8_t n) {
    return Mac{0x02, 0x00, 0x00, 0x00, 0x00, n};
}

// address and addressText come from the same number and so agree. The firmware 258 is what the
// export test expects to find again.
DeviceEntry Module(uint8_t n, uint32_t address, std::string name = "温湿度模块") {
    DeviceEntry module;
    module.mac = MacNo(n);
    module.address = address;
    module.addressText = FormatDottedQuad(address);
    module.name = std::move(name);
    module.firmwareVersion = 258;
    return module;
}

const std::vector<net::HostAddress> HOSTS = {
    {Ipv4(192, 168, 0, 1), "eth0", false, Ipv4(255, 255, 255, 0)},
    {Ipv4(10, 1, 0, 5), "eth1", false, Ipv4(255, 255, 0, 0)},
    {Ipv4(127, 0, 0, 1), "lo", true, Ipv4(255, 0, 0, 0)},
};

TEST(ModuleConflicts, MarksSharedAddressesHostAddressesMovingMacsAndModulesOutOfReach) {
    struct Answer {
        uint8_t mac;
        uint32_t address;
    };
    // Listed in this order; then each module's marks.
    const Answer answers[] = {
        {1, Ipv4(192, 168, 0, 100)}, {2, Ipv4(192, 168, 0, 100)}, // two MACs, one IP
        {3, Ipv4(192, 168, 0, 1)},                                // this computer's
        {4, Ipv4(10, 1, 7, 7)},      {4, Ipv4(10, 1, 7, 8)},      // one MAC, two IPs
        {5, Ipv4(192, 168, 5, 5)},                                // no adapter reaches it
        {6, Ipv4(10, 1, 9, 9)},      {6, Ipv4(10, 1, 9, 9)},      // two adapters: no conflict
    };
    struct Case {
        uint8_t mac;
        uint32_t address;
        ModuleMarks marks;
    };
    const Case cases[] = {
        {1, Ipv4(192, 168, 0, 100), {.sharedIp = true}},
        {2, Ipv4(192, 168, 0, 100), {.sharedIp = true}},
        {3, Ipv4(192, 168, 0, 1), {.hostIp = true}},
        {4, Ipv4(10, 1, 7, 7), {.macOnTwoIps = true}},
        {4, Ipv4(10, 1, 7, 8), {.macOnTwoIps = true}},
        {5, Ipv4(192, 168, 5, 5), {.unreachable = true}},
        {6, Ipv4(10, 1, 9, 9), {}},
    };
    ModuleConflicts conflicts;
    conflicts.setHostAddresses(HOSTS);
    // All answers go in before any mark is read. Module 1 is alone at .100 until module 2 answers
    // from there, so asking too early would miss the shared address.
    for (const Answer& a : answers)
        (void)conflicts.add(MacNo(a.mac), a.address);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.mac) << " " << FormatDottedQuad(c.address));
        const ModuleMarks marks = conflicts.marks(MacNo(c.mac), c.address);
        EXPECT_EQ(marks, c.marks);
        // Being out of reach is a mark but not a conflict: module 5 has unreachable set, and
        // conflict() must still be false.
        EXPECT_EQ(marks.conflict(), c.marks.sharedIp || c.marks.hostIp || c.marks.macOnTwoIps);
    }

    // Without any adapter mask known, nothing is said about reach.
    ModuleConflicts unknownMasks;
    unknownMasks.setHostAddresses(std::vector<net::HostAddress>{{Ipv4(192, 168, 0, 1), "eth0"}});
    (void)unknownMasks.add(MacNo(1), Ipv4(172, 16, 0, 1));
    EXPECT_EQ(unknownMasks.marks(MacNo(1), Ipv4(172, 16, 0, 1)), ModuleMarks{});
}

TEST(ModuleConflicts, SaysWhenAnEarlierModuleGetsAMarkAndForgetsOnClear) {
    ModuleConflicts conflicts;
    // The result speaks of rows listed earlier, not of the one being added: true means that one of
    // them has a new mark and has to be shown again.
    EXPECT_FALSE(conflicts.add(MacNo(1), Ipv4(10, 0, 0, 1)));
    EXPECT_FALSE(conflicts.add(MacNo(1), Ipv4(10, 0, 0, 1))); // the same answer again
    EXPECT_TRUE(conflicts.add(MacNo(2), Ipv4(10, 0, 0, 1)));  // module 1 is now shared
    EXPECT_FALSE(conflicts.add(MacNo(3), Ipv4(10, 0, 0, 1))); // already marked
    // Module 1 at .1 was already shared and now also has a second IP for its MAC, so its marks
    // change once more.
    EXPECT_TRUE(conflicts.add(MacNo(1), Ipv4(10, 0, 0, 2)));  // module 1 moves too
    conflicts.clear();
    EXPECT_EQ(conflicts.marks(MacNo(1), Ipv4(10, 0, 0, 1)), ModuleMarks{});
    // The same call returned true further up. After clear() module 1 is forgotten, so nobody else
    // is at .1.
    EXPECT_FALSE(conflicts.add(MacNo(2), Ipv4(10, 0, 0, 1)));
}

// The list's model with its five columns and rows, oldest first, shown at once.
class ListModel : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        // Each column is added at the current end, so the order of the headers has to match
        // IP_COLUMN, NAME_COLUMN and the other column constants.
        for (const char* header : {"设备IP", "设备名称", "MAC地址", "固件版本", "网卡"})
            model.insertColumn(model.columnCount(), QString::fromUtf8(header));
        model.setHostAddresses(HOSTS);
    }
    // The last module given ends up in row 0. insertAtTop() must accept each one, also a second
    // row for a MAC that is already listed; flush() comes once, after the last.
    void List(std::initializer_list<DeviceEntry> modules, const QString& adapter = "eth0") {
        for (const DeviceEntry& m : modules)
            ASSERT_TRUE(model.insertAtTop(m, adapter));
        model.flush();
    }
    // The IP column as the proxy shows it, top to bottom.
    QStringList Shown(const DeviceListProxy& proxy) const {
        // Rows are read through the proxy's own index, so the result has its sorting and filter
        // applied.
        QStringList ips;
        for (int row = 0; row < proxy.rowCount(); ++row)
            ips << proxy.index(row, IP_COLUMN).data().toString();
        return ips;
    }

    DeviceListModel model;
};

TEST_F(ListModel, ShowsTheAdapterAWarningIconOnConflictsAndATooltipThatSaysWhy) {
    List({Module(1, Ipv4(192, 168, 0, 100)), Module(2, Ipv4(192, 168, 0, 100)),
          Module(3, Ipv4(192, 168, 7, 7))});
    // Newest on top: module 3, then 2, then 1.
    EXPECT_EQ(model.text(0, ADAPTER_COLUMN), "eth0");
    EXPECT_TRUE(model.index(1, IP_COLUMN).data(Qt::DecorationRole).value<QIcon>().isNull() ==
                false);
    EXPECT_FALSE(model.index(1, NAME_COLUMN).data(Qt::DecorationRole).isValid());
    EXPECT_FALSE(model.index(0, IP_COLUMN).data(Qt::DecorationRole).isValid());
    EXPECT_EQ(model.index(1, MAC_COLUMN).data(Qt::AccessibleDescriptionRole).toString(),
              "IP 192.168.0.100 也被其他设备使用：02-00-00-00-00-01");
    EXPECT_EQ(model.index(0, IP_COLUMN).data(Qt::AccessibleDescriptionRole).toString(),
              "IP 192.168.7.7 不在本机任何网卡的子网内：从这里可能连不上此设备");
    // A screen reader gets the same explanation as the pointer, which shows it as plain text.
    for (int row : {0, 1, 2})
        for (int column : {IP_COLUMN, MAC_COLUMN})
            EXPECT_EQ(PlainToolTip(
                          model.index(row, column).data(Qt::AccessibleDescriptionRole).toString()),
                      model.index(row, column).data(Qt::ToolTipRole).toString())
                << row << " " << column;
    EXPECT_TRUE(model.index(0, IP_COLUMN).data(Qt::AccessibleDescriptionRole).isValid());

    // One module answering from this computer's address and from another.
    List({Module(4, Ipv4(192, 168, 0, 1)), Module(4, Ipv4(192, 168, 0, 50))});
    EXPECT_EQ(model.marksText(1), "IP 192.168.0.1 是本机网卡 eth0 的地址\n"
                                  "此MAC还从其他IP应答：192.168.0.50");

    // The batch moves module 2 away: the clash is gone for both.
    model.moveModule(MacNo(2), Ipv4(192, 168, 0, 101));
    EXPECT_EQ(model.text(3, IP_COLUMN), "192.168.0.101");
    EXPECT_EQ(model.marksText(3), "");
    EXPECT_EQ(model.marksText(4), "");
    EXPECT_EQ(model.otherModuleAt(Ipv4(192, 168, 0, 101), MacNo(1))->mac, MacNo(2));
    EXPECT_EQ(model.otherModuleAt(Ipv4(192, 168, 0, 101), MacNo(2)), nullptr);
}

TEST_F(ListModel, AnEarlierRowIsShownAgainWhenALaterAnswerMarksIt) {
    List({Module(1, Ipv4(192, 168, 0, 100))});
    QList<int> roles;
    int changed = 0;
    // Inserting a row is told by other signals, so dataChanged counts just the updates of rows
    // that were there before.
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex&, const QModelIndex&, const QList<int>& r) {
                         ++changed;
                         roles = r;
                     });
    List({Module(2, Ipv4(192, 168, 0, 101))});
    // .101 clashes with nothing, so no earlier row is updated. The third module then takes .100,
    // and one signal comes for module 1 with the three roles that depend on marks.
    EXPECT_EQ(changed, 0);
    List({Module(3, Ipv4(192, 168, 0, 100))});
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(roles,
              (QList<int>{Qt::DecorationRole, Qt::ToolTipRole, Qt::AccessibleDescriptionRole}));
    EXPECT_TRUE(model.marks(2).sharedIp); // module 1, now third from the top
}

TEST_F(ListModel, SortsByTheClickedColumnAsValuesAndFiltersByIpNameOrMac) {
    List({Module(0x0A, Ipv4(192, 168, 0, 9), "泵房"), Module(0x02, Ipv4(192, 168, 0, 10), "Hall"),
          Module(0xB1, Ipv4(10, 1, 0, 200), "hall-2")});
    DeviceListProxy proxy(model);
    // Without sorting the proxy keeps the model's order, newest first.
    EXPECT_EQ(Shown(proxy), (QStringList{"10.1.0.200", "192.168.0.10", "192.168.0.9"}));
    // Addresses by value, not by text.
    proxy.sort(IP_COLUMN, Qt::AscendingOrder);
    EXPECT_EQ(Shown(proxy), (QStringList{"10.1.0.200", "192.168.0.9", "192.168.0.10"}));
    proxy.sort(MAC_COLUMN, Qt::DescendingOrder);
    // The MACs end in B1, 0A and 02 in this order. Column -1 in the next step takes the sorting
    // off and brings back the model's order.
    EXPECT_EQ(Shown(proxy), (QStringList{"10.1.0.200", "192.168.0.9", "192.168.0.10"}));
    proxy.sort(-1);
    EXPECT_EQ(Shown(proxy), (QStringList{"10.1.0.200", "192.168.0.10", "192.168.0.9"}));

    struct Case {
        const char* filter;
        QStringList shown;
    };
    // The filter is trimmed, ignores case and matches a part of the IP, the name or the MAC.
    // Separators in a MAC do not count: 00:00:b1 and 0000000002 both find MACs that are shown with
    // dashes.
    const Case cases[] = {
        {"", {"10.1.0.200", "192.168.0.10", "192.168.0.9"}},
        {"192.168", {"192.168.0.10", "192.168.0.9"}},
        {"HALL", {"10.1.0.200", "192.168.0.10"}},
        {"泵", {"192.168.0.9"}},
        {"02-00-00-00-00-0a", {"192.168.0.9"}},
        {"00:00:b1", {"10.1.0.200"}},
        {"0000000002", {"192.168.0.10"}},
        {"  .0.9 ", {"192.168.0.9"}},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        proxy.setFilterText(QString::fromUtf8(c.filter));
        EXPECT_EQ(Shown(proxy), c.shown) << c.filter;
    }
    // A row arriving while filtered shows only when it matches.
    proxy.setFilterText("hall");
    List({Module(0x0C, Ipv4(10, 1, 0, 3), "HALL-3"), Module(0x0D, Ipv4(10, 1, 0, 4), "yard")});
    EXPECT_EQ(Shown(proxy), (QStringList{"10.1.0.3", "10.1.0.200", "192.168.0.10"}));
    // The hidden module "yard" is row 0 of the model, so row 0 of the proxy is row 1 of the model.
    // Using the proxy's number on the model without modelRow() would give "yard".
    EXPECT_EQ(model.text(proxy.modelRow(proxy.index(0, 0)), NAME_COLUMN), "HALL-3");
}

TEST_F(ListModel, ASavedListHoldsEveryRowWithItsMarksInCsvAndJson) {
    List({Module(1, Ipv4(192, 168, 0, 100), "=1+2"),
          Module(2, Ipv4(192, 168, 0, 100), "房间 \"A\", 北")});
    // Row 1 is the older module 1. The writers keep the order they are given, so this list is
    // written oldest first.
    const std::vector<int> rows{1, 0};
    // The file starts with the UTF-8 byte order mark and its lines end in CR LF. The name that
    // begins with = gets an apostrophe in front, so that a spreadsheet takes it as text. The name
    // with a comma and quotes is put in quotes, with the inner ones doubled.
    EXPECT_EQ(DeviceListCsv(model, rows),
              "\xEF\xBB\xBF"
              "设备IP,设备名称,MAC地址,固件版本,网卡,说明\r\n"
              "192.168.0.100,'=1+2,02-00-00-00-00-01,258,eth0,"
              "IP 192.168.0.100 也被其他设备使用：02-00-00-00-00-02\r\n"
              "192.168.0.100,\"房间 \"\"A\"\", 北\",02-00-00-00-00-02,258,eth0,"
              "IP 192.168.0.100 也被其他设备使用：02-00-00-00-00-01\r\n");

    const auto json = formats::ParseJson(DeviceListJson(model, rows), "list");
    EXPECT_EQ(json["format"], 1);
    ASSERT_EQ(json["modules"].size(), 2u);
    const auto& first = json["modules"][0];
    EXPECT_EQ(first["ip"], "192.168.0.100");
    EXPECT_EQ(first["mac"], "02-00-00-00-00-01");
    // JSON knows no formulas, so the name is stored as it is, without the apostrophe of the CSV.
    EXPECT_EQ(first["name"], "=1+2");
    EXPECT_EQ(first["firmware"], 258);
    EXPECT_EQ(first["adapters"], formats::Json::array({"eth0"}));
    EXPECT_EQ(first["sharedMac"], false);
    EXPECT_EQ(first["marks"], formats::Json::array({"sharedIp"}));
}

TEST_F(ListModel, CsvNamesCannotStartAFormulaOrCarryControls) {
    // A tab or CR in front does not hide a formula character: the apostrophe goes before both.
    // ESC, BEL, DEL and 0x01 each become U+FFFD, the bytes EF BF BD, while a tab inside a name
    // stays. Quotes or a CR in the name put the field in quotes.
    const struct {
        std::string name;
        std::string field; // as the CSV holds it
    } cases[] = {
        {"\t=HYPERLINK(\"x\")", "\"'\t=HYPERLINK(\"\"x\"\")\""},
        {"\r@SUM(A1)", "\"'\r@SUM(A1)\""},
        {"-2+3", "'-2+3"},
        {"a\x1b[2Jb\x07", "a\xEF\xBF\xBD[2Jb\xEF\xBF\xBD"},
        {"x\x7f\x01y", "x\xEF\xBF\xBD\xEF\xBF\xBDy"},
        {"hall\tnorth", "hall\tnorth"},
    };
    std::vector<int> rows;
    for (uint8_t n = 1; n <= std::size(cases); ++n) {
        List({Module(n, Ipv4(10, 0, 0, n), cases[n - 1].name)});
        // Each List() call puts its module into row 0 and moves the others down, so n - 1 is not
        // the final row of module n. Together the numbers still name each row once, and the check
        // below looks for lines by content.
        rows.push_back(n - 1);
    }
    const std::string csv = DeviceListCsv(model, rows);
    for (uint8_t n = 1; n <= std::size(cases); ++n) {
        // The IP before the field and the MAC after it tie the name to its module, and the commas
        // make sure that nothing more stands around it.
        const std::string row = "10.0.0." + std::to_string(n) + "," + cases[n - 1].field + "," +
                                MacDashedText(MacNo(n)) + ",";
        EXPECT_NE(csv.find(row), std::string::npos) << cases[n - 1].field << "\n" << csv;
    }
}

} // namespace
} // namespace velqor::apptest
