// Clicks as a user makes them, against modules that lose a third of their
// replies: every click ends with a line that says how it went, and no module
// ever gets another module's values.

#include "PageTestSupport.h"

#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

namespace velqor::apptest {
namespace {

// The last line of each action's outcome, success or failure.
const std::set<std::string> ENDS = {
    "读取网络参数成功！",
    "读取网络参数失败：设备无应答",
    "下载网络参数成功！",
    "下载网络参数失败！",
    "下载网络参数失败：设备无应答",
    "读取设备参数成功！",
    "读取设备参数失败：设备无应答",
    "下载设备参数成功！",
    "下载设备参数失败：设备无应答",
    // Refused before anything is sent.
    "请先读取所选设备的网络参数（双击设备列表中的设备）",
    "请先读取所选设备的全部设备参数",
};

std::string LastLine(const std::string& log) {
    if (log.size() < 2)
        return {};
    const size_t end = log.size() - 2; // before the final "\r\n"
    const size_t start = log.rfind("\r\n", end - 1);
    return log.substr(start == std::string::npos ? 0 : start + 2,
                      end - (start == std::string::npos ? 0 : start + 2));
}

class WindowUnderLoss : public PageTest {
protected:
    // Waits until the action's last line is there; false when it never came.
    bool Ended() {
        return WaitFor([&] { return ENDS.contains(LastLine(window->infoLog().text())); }, 12s);
    }

    void DoubleClickRow(int row) {
        auto* list = Child<QTreeView>(*window, "deviceList");
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Every module still holds its own identity: a record or parameters written
    // from another module would bring that module's IP or Modbus address along.
    void ExpectEveryModuleKeepsItsOwnValues(int step) {
        for (const sim::SimModule& module : simulator->snapshot()) {
            const size_t index = static_cast<size_t>(module.mac[5]) - 1;
            const sim::SimModule own = sim::DefaultModule(index);
            EXPECT_EQ(module.record.staticIp(), own.record.staticIp()) << "step " << step;
            EXPECT_TRUE(std::ranges::equal(module.record.carriedA(), own.record.carriedA()))
                << "step " << step;
            EXPECT_EQ(module.params.modbusAddress, own.params.modbusAddress) << "step " << step;
        }
    }
};

TEST_F(WindowUnderLoss, EveryClickEndsWithALineAndNoModuleGetsAnothersValues) {
    sim::SimOptions options = Modules(4);
    options.dropRatio = 0.5;
    options.seed = 7;
    ASSERT_NO_FATAL_FAILURE(Open(options));
    // A lossy search misses modules: search again until at least two are listed.
    for (int tries = 0; tries < 20 && window->deviceListModel().rowCount() < 2; ++tries) {
        ClickSearch();
        WaitFor([&] { return window->deviceListModel().rowCount() >= 2; }, 1s);
    }
    const int listed = window->deviceListModel().rowCount();
    ASSERT_GE(listed, 2);
    window->stopSearch();

    auto* tabs = Child<QTabWidget>(*window, "pageTabs");
    std::mt19937 random(11);
    // Rounds of what a user does with each module: choose it (its read may be
    // lost), change a port and write, read the device values, change a limit
    // and write. A write after a lost read is where another module's values
    // would go out.
    for (int round = 0, step = 0; round < 6; ++round) {
        for (int action = 0; action < 4; ++action, ++step) {
            switch (action) {
            case 0:
                tabs->setCurrentIndex(0);
                DoubleClickRow(static_cast<int>(random() % static_cast<unsigned>(listed)));
                break;
            case 1:
                Type(Net<QLineEdit>("modbusTcpLocalPortEdit"), QString::number(600 + step));
                Click(Net<QPushButton>("configureButton"));
                break;
            case 2:
                tabs->setCurrentIndex(1);
                Click(Device<QPushButton>("readButton"));
                break;
            default:
                Type(Device<QLineEdit>("tempUpperEdit"), QString::number(20 + step));
                Click(Device<QPushButton>("writeButton"));
                break;
            }
            ASSERT_TRUE(Ended()) << "step " << step << ": " << window->infoLog().text();
            ExpectEveryModuleKeepsItsOwnValues(step);
        }
    }
    EXPECT_TRUE(boxes.boxes.empty());
}

} // namespace
} // namespace velqor::apptest
