// Batch addressing from the window, against simulated modules that all left the
// factory with one address: the plan shown before anything is sent, several
// modules at a time with a result each, a refusing module reported while the
// others are done and retried alone, Stop, the settings remembered, and plans
// that cannot start.

#include "PageTestSupport.h"

#include "BatchAddressDialog.h"
#include "DeviceListModel.h"

#include "CommandTable.h"
#include "ConfigFrame.h"
#include "TextParsers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <map>

namespace velqor::apptest {
namespace {

using ops::PlannedModule;

using namespace std::chrono_literals;

const uint32_t FACTORY_IP = Ipv4(192, 168, 0, 100);

class WindowBatch : public PageTest {
protected:
    // The dialog's remembered settings live in the test's own folder.
    WindowBatch() {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    }

    // Factory-fresh modules, listed, the given rows of the view selected (all
    // when none are given), and the batch dialog opened for them.
    void OpenBatch(sim::SimOptions options, std::vector<int> rows = {}) {
        ASSERT_NO_FATAL_FAILURE(Open(options));
        Search();
        auto* list = Child<QTreeView>(*window, "deviceList");
        if (rows.empty())
            list->selectAll();
        for (int row : rows)
            list->selectionModel()->select(list->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        Click(Child<QPushButton>(*window, "batchButton"));
        dialog = window->batchDialog();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->isVisible());
    }
    template <typename T> T* In(const char* name) {
        T* w = Child<T>(*dialog, name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString Cell(int row, int column) {
        return In<QTreeWidget>("planList")->topLevelItem(row)->text(column);
    }
    bool Finished() {
        const QString summary = In<QLabel>("summaryLabel")->text();
        return summary.startsWith("结束") || summary.startsWith("已停止");
    }

    QTemporaryDir settings;
    BatchAddressDialog* dialog = nullptr;
};

sim::SimOptions FactoryFresh(size_t count) {
    sim::SimOptions options = Modules(count);
    options.factoryAddress = FACTORY_IP;
    return options;
}

TEST_F(WindowBatch, TenModulesGetTheirPlannedAddressesAndARefusingOneIsReported) {
    sim::SimOptions options = FactoryFresh(10);
    options.refuseWritesFrom = {sim::DefaultMac(3)};
    ASSERT_NO_FATAL_FAILURE(OpenBatch(options));
    PortListener wire;
    ASSERT_TRUE(wire.ok());

    Type(In<QLineEdit>("firstIpEdit"), "192.168.1.11");
    Type(In<QLineEdit>("gatewayEdit"), "192.168.1.1");
    In<QCheckBox>("modbusCheck")->click();
    Type(In<QLineEdit>("firstModbusEdit"), "31");

    // The plan, top of the list first (the newest answer: the tenth module),
    // before anything is sent.
    ASSERT_EQ(dialog->plan().size(), 10u);
    EXPECT_TRUE(In<QPushButton>("startButton")->isEnabled());
    EXPECT_EQ(Cell(0, 0), "02-00-00-00-00-0A");
    EXPECT_EQ(Cell(0, 1), "192.168.0.100");
    EXPECT_EQ(Cell(0, 2), "192.168.1.11");
    EXPECT_EQ(Cell(0, 3), "31");
    EXPECT_EQ(Cell(9, 0), "02-00-00-00-00-01");
    EXPECT_EQ(Cell(9, 2), "192.168.1.20");
    EXPECT_EQ(Cell(9, 3), "40");
    EXPECT_TRUE(Requests(wire).empty());

    window->infoLog().clear();
    Click(In<QPushButton>("startButton"));
    EXPECT_TRUE(In<QPushButton>("stopButton")->isEnabled());
    EXPECT_FALSE(In<QPushButton>("closeButton")->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return Finished(); }, 30s));

    EXPECT_EQ(In<QLabel>("summaryLabel")->text(),
              "结束：完成 9 个，失败 1 个。失败的设备：02-00-00-00-00-04");
    EXPECT_EQ(In<QProgressBar>("progressBar")->value(), 10);
    std::map<Mac, const PlannedModule*> planned;
    for (const PlannedModule& p : dialog->plan())
        planned[p.mac] = &p;
    for (size_t i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const sim::SimModule module = Module(i);
        const PlannedModule& plan = *planned.at(module.mac);
        sim::SimModule expected = sim::FactoryModule(i, options);
        if (i != 3) {
            expected.record.setStaticIp(plan.ip);
            expected.record.setGateway(Ipv4(192, 168, 1, 1));
            expected.address = plan.ip;
            expected.params.modbusAddress = *plan.modbusAddress;
        }
        EXPECT_EQ(module, expected);
    }
    // The refusing module is the seventh row of the plan; the current IP
    // follows each module that was read back with its new one.
    EXPECT_EQ(Cell(6, 0), "02-00-00-00-00-04");
    EXPECT_EQ(Cell(6, 1), "192.168.0.100");
    EXPECT_EQ(Cell(6, 4), "失败：写入网络参数，设备拒绝写入（状态 0）");
    EXPECT_EQ(Cell(0, 1), "192.168.1.11");
    EXPECT_EQ(Cell(0, 4), "完成");

    // A line each in the information area, then the summary.
    const std::string log = window->infoLog().text();
    EXPECT_NE(
        log.find(
            "02-00-00-00-00-04 -> 192.168.1.17：失败：写入网络参数，设备拒绝写入（状态 0）\r\n"),
        std::string::npos);
    EXPECT_NE(log.find("02-00-00-00-00-0A -> 192.168.1.11：完成\r\n"), std::string::npos);
    EXPECT_TRUE(log.ends_with("结束：完成 9 个，失败 1 个。失败的设备：02-00-00-00-00-04\r\n"));

    // The list shows the new addresses, and no module shares one any more.
    const DeviceListModel& model = window->deviceListModel();
    for (int row = 0; row < model.rowCount(); ++row) {
        EXPECT_FALSE(model.marks(row).conflict()) << row;
        EXPECT_EQ(model.module(row)->address, Module(model.module(row)->mac[5] - 1).address);
    }

    // The retry asks the failed module alone, which refuses again.
    ASSERT_TRUE(In<QPushButton>("retryButton")->isEnabled());
    PortListener retryWire;
    ASSERT_TRUE(retryWire.ok());
    Click(In<QPushButton>("retryButton"));
    ASSERT_TRUE(WaitFor([&] { return Finished(); }, 30s));
    EXPECT_EQ(In<QLabel>("summaryLabel")->text(),
              "结束：完成 0 个，失败 1 个。失败的设备：02-00-00-00-00-04");
    const auto retried = Requests(retryWire);
    ASSERT_FALSE(retried.empty());
    for (const auto& request : retried)
        EXPECT_EQ(DecodeModuleRequest(request)->mac, sim::DefaultMac(3));
    EXPECT_EQ(In<QProgressBar>("progressBar")->maximum(), 1);
    EXPECT_EQ(Cell(0, 4), "完成");

    EXPECT_TRUE(In<QPushButton>("closeButton")->isEnabled());
    Click(In<QPushButton>("closeButton"));
    EXPECT_TRUE(WaitFor([&] { return window->batchDialog() == nullptr; }));
}

TEST_F(WindowBatch, StopLetsTheModulesUnderWayEndAndStartsNoOther) {
    // Two more than the engine runs at once.
    const size_t count = ops::DEFAULT_PARALLEL + 2;
    const sim::SimOptions options = FactoryFresh(count);
    ASSERT_NO_FATAL_FAILURE(OpenBatch(options));
    Type(In<QLineEdit>("firstIpEdit"), "192.168.0.21");
    Click(In<QPushButton>("startButton"));
    // Esc does not close the dialog while modules are written.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    Click(In<QPushButton>("stopButton"));
    EXPECT_EQ(In<QLabel>("summaryLabel")->text(), "正在进行的设备完成后停止...");
    ASSERT_TRUE(WaitFor([&] { return Finished(); }, 20s));
    // The bound's worth were under way; the two last rows (the first two modules) were not.
    EXPECT_EQ(In<QLabel>("summaryLabel")->text(),
              QStringLiteral("已停止：完成 %1 个，失败 0 个，未进行 2 个").arg(count - 2));
    EXPECT_EQ(Module(count - 1).address, Ipv4(192, 168, 0, 21));
    EXPECT_EQ(Module(1), sim::FactoryModule(1, options));
    EXPECT_EQ(Module(0), sim::FactoryModule(0, options));
    EXPECT_EQ(Cell(static_cast<int>(count - 2), 4), "");
    EXPECT_FALSE(In<QPushButton>("retryButton")->isEnabled());
}

TEST_F(WindowBatch, UnderLossEveryRowSaidDoneHoldsItsPlannedAddress) {
    sim::SimOptions options = FactoryFresh(20);
    options.dropRatio = 0.3;
    options.seed = 11;
    ASSERT_NO_FATAL_FAILURE(OpenBatch(options));
    Type(In<QLineEdit>("firstIpEdit"), "192.168.1.11");
    Type(In<QLineEdit>("gatewayEdit"), "192.168.1.1");
    const std::vector<PlannedModule> plan = dialog->plan();
    ASSERT_FALSE(plan.empty());
    Click(In<QPushButton>("startButton"));
    ASSERT_TRUE(WaitFor([&] { return Finished(); }, 60s));
    size_t done = 0;
    for (size_t r = 0; r < plan.size(); ++r) {
        SCOPED_TRACE(r);
        const QString result = Cell(static_cast<int>(r), 4);
        const sim::SimModule now = Module(plan[r].mac[5] - 1u);
        if (result == "完成") {
            ++done;
            EXPECT_EQ(now.record.staticIp(), plan[r].ip);
        } else {
            EXPECT_TRUE(result.startsWith("失败：")) << result.toStdString();
            // Not confirmed either way, or not taken: never a done that is not.
        }
    }
    EXPECT_EQ(In<QProgressBar>("progressBar")->value(), static_cast<int>(plan.size()));
    EXPECT_TRUE(
        In<QLabel>("summaryLabel")
            ->text()
            .startsWith(
                QStringLiteral("结束：完成 %1 个，失败 %2 个").arg(done).arg(plan.size() - done)));
}

TEST_F(WindowBatch, TheDialogRemembersItsSettingsAndCanPlanByMac) {
    ASSERT_NO_FATAL_FAILURE(OpenBatch(FactoryFresh(3)));
    // Listed newest first; by MAC the first module gets the first address.
    EXPECT_EQ(Cell(0, 0), "02-00-00-00-00-03");
    In<QComboBox>("orderCombo")->setCurrentIndex(1);
    EXPECT_EQ(Cell(0, 0), "02-00-00-00-00-01");
    Type(In<QLineEdit>("firstIpEdit"), "10.1.2.50");
    Type(In<QLineEdit>("subnetMaskEdit"), "255.255.0.0");
    Type(In<QLineEdit>("gatewayEdit"), "10.1.0.1");
    In<QCheckBox>("modbusCheck")->click();
    Type(In<QLineEdit>("firstModbusEdit"), "7");
    EXPECT_EQ(Cell(0, 2), "10.1.2.50");
    Click(In<QPushButton>("startButton"));
    ASSERT_TRUE(WaitFor([&] { return Finished(); }, 10s));
    EXPECT_EQ(Module(0).address, Ipv4(10, 1, 2, 50));
    EXPECT_EQ(Module(2).params.modbusAddress, 9);
    Click(In<QPushButton>("closeButton"));
    ASSERT_TRUE(WaitFor([&] { return window->batchDialog() == nullptr; }));

    Click(Child<QPushButton>(*window, "batchButton"));
    dialog = window->batchDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(In<QLineEdit>("firstIpEdit")->text(), "10.1.2.50");
    EXPECT_EQ(In<QLineEdit>("subnetMaskEdit")->text(), "255.255.0.0");
    EXPECT_EQ(In<QLineEdit>("gatewayEdit")->text(), "10.1.0.1");
    EXPECT_TRUE(In<QCheckBox>("modbusCheck")->isChecked());
    EXPECT_EQ(In<QLineEdit>("firstModbusEdit")->text(), "7");
    EXPECT_EQ(In<QComboBox>("orderCombo")->currentIndex(), 1);
    // The list follows the new addresses: each module's current IP is its own.
    EXPECT_EQ(Cell(0, 0), "02-00-00-00-00-01");
    EXPECT_EQ(Cell(0, 1), "10.1.2.50");
}

TEST_F(WindowBatch, APlanThatCannotBeCarriedOutCannotStartAndAHeldAddressIsAskedAbout) {
    // Modules at .101 to .103; the two on top are chosen, the third keeps .101.
    ASSERT_NO_FATAL_FAILURE(OpenBatch(Modules(3), {0, 1}));
    PortListener wire;
    ASSERT_TRUE(wire.ok());
    EXPECT_EQ(In<QLineEdit>("firstIpEdit")->text(), "192.168.0.103");

    struct Case {
        const char* firstIp;
        const char* gateway;
        QString refusal;
    };
    const Case cases[] = {
        {"192.168.0.254", "192.168.0.1",
         "192.168.0.255 是子网的网络地址或广播地址，不能用作设备地址"},
        {"192.168.0.300", "192.168.0.1", "不合格的起始IP地址格式"},
        {"192.168.0.10", "192.168.0.11", "网关 192.168.0.11 也在要分配的地址中"},
    };
    for (const Case& c : cases) {
        Type(In<QLineEdit>("firstIpEdit"), c.firstIp);
        Type(In<QLineEdit>("gatewayEdit"), c.gateway);
        EXPECT_EQ(In<QLabel>("planRefusalLabel")->text(), c.refusal) << c.firstIp;
        EXPECT_FALSE(In<QPushButton>("startButton")->isEnabled()) << c.firstIp;
        EXPECT_TRUE(dialog->plan().empty());
        EXPECT_EQ(Cell(0, 2), "");
    }

    // .101 belongs to the module left out of the batch: asked, and answered no.
    Type(In<QLineEdit>("gatewayEdit"), "192.168.0.1");
    Type(In<QLineEdit>("firstIpEdit"), "192.168.0.100");
    EXPECT_EQ(Cell(1, 4), "新IP已被列表中其他设备使用");
    boxes.answer = false;
    Click(In<QPushButton>("startButton"));
    ASSERT_EQ(boxes.questions.size(), 1u);
    EXPECT_EQ(boxes.questions[0], "这些新IP已被列表中其他设备使用：192.168.0.101\n仍要开始吗？");
    EXPECT_TRUE(Requests(wire).empty());
    EXPECT_TRUE(In<QLineEdit>("firstIpEdit")->isEnabled());
    // Closed while idle, it goes.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([&] { return window->batchDialog() == nullptr; }));
}

TEST(WindowBatchAlone, WithoutASelectedRowTheWindowSaysWhatToDo) {
    RecordingBoxes boxes;
    auto window = OpenWindow(boxes);
    QTest::mouseClick(Child<QPushButton>(*window, "batchButton"), Qt::LeftButton);
    EXPECT_EQ(window->batchDialog(), nullptr);
    EXPECT_EQ(window->infoLog().text(),
              "请先在设备列表中选择要批量设置的设备（按住Ctrl或Shift可多选）\r\n");
}

} // namespace
} // namespace velqor::apptest
