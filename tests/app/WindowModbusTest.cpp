// The Modbus-TCP check from the window, against simulated modules that serve
// Modbus-TCP: the network page's button, the list's menu for the selected rows
// with a mark per row, the batch dialog's check after the writes, and how each
// ending of a check is worded in both languages.

#include "PageTestSupport.h"

#include "BatchAddressDialog.h"
#include "DeviceListModel.h"
#include "UiLanguage.h"

#include "ModbusCheckOp.h"
#include "ModbusServer.h"
#include "ReasonText.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace velqor::apptest {
namespace {

using namespace std::chrono_literals;
using modbus::CheckEnding;
using modbus::CheckRequest;
using modbus::CheckResult;
using modbus::WrongField;
using sim::ModbusBehaviour;

// Simulated modules that serve Modbus-TCP: 192.168.0.101 onwards, port 502,
// unit id 1 onwards.
sim::SimOptions ServingModules(size_t count, std::map<size_t, ModbusBehaviour> behaviours = {}) {
    // Behaviours are keyed by module index, from 0. A module without an entry serves normally, so
    // {{2, Refuse}} among four modules leaves three that answer.
    sim::SimOptions options = Modules(count);
    options.modbus = true;
    options.modbusBehaviours = std::move(behaviours);
    return options;
}

// The row of the device list that shows mac.
int RowOf(const DeviceListModel& model, const Mac& mac) {
    // Rows need not follow the simulator's order, so a module is found by its MAC, never by its
    // index.
    for (int row = 0; row < model.rowCount(); ++row)
        if (model.module(row)->mac == mac)
            return row;
    // A MAC that is not listed gives -1, which is no valid row.
    return -1;
}

// The pattern must cover the whole text, so extra words before or after it fail the match. Literal
// dots in a pattern have to be escaped.
bool Matches(const QString& pattern, const QString& text) {
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch();
}

// A simulated temperature or humidity, tenths: a register value as the line shows it.
constexpr const char* VALUE = "[0-9]+";
// Covers both forms of a duration: 1234 us is worded as 1.2 and 12600 us as 13.
constexpr const char* MS = "[0-9]+(\\.[0-9])?";

using WindowModbus = PageTest;

// Runs one round per simulated behaviour: choose module 0, press the button, then compare the log
// line with the pattern and the list's mark with the log. The second module is there to show that
// its row stays unmarked.
TEST_F(WindowModbus, TheNetworkPagesButtonChecksTheChosenModuleAndMarksItsRow) {
    struct Case {
        const char* name;
        ModbusBehaviour behaviour;
        QString line; // a pattern for the line after "检测Modbus-TCP..."
        bool answers;
    };
    // The dots are escaped because this goes into a pattern. Module 0 has the first address, .101,
    // and unit id 1.
    const QString at = QStringLiteral("Modbus-TCP 192\\.168\\.0\\.101:502 单元号 1：");
    const Case cases[] = {
        {"serves", ModbusBehaviour::Serve,
         at + QStringLiteral("应答，%1 ms，寄存器 0：%2").arg(MS, VALUE), true},
        {"exception", ModbusBehaviour::Exception,
         at + QStringLiteral("以异常 4（从站设备故障）应答，%1 ms").arg(MS), true},
        {"refuses", ModbusBehaviour::Refuse, at + "连接被拒绝：此端口无程序监听", false},
        {"silent", ModbusBehaviour::Silent,
         at + QStringLiteral("已连接，但 %1 ms 内无应答").arg(MS), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round opens a window and simulator of its own, so those of the round before are put
        // away first. In the first round there is no simulator to stop yet.
        window.reset();
        if (simulator)
            simulator->stop();
        ASSERT_NO_FATAL_FAILURE(OpenAndChoose(ServingModules(2, {{0, c.behaviour}}), 0));
        Click(Net<QPushButton>("modbusCheckButton"));
        // Right after the click only the heading is there; the outcome comes later, while WaitFor
        // lets events run.
        EXPECT_EQ(window->infoLog().text(), "检测Modbus-TCP...\r\n");
        // The log is UTF-8 and its size counts bytes. The heading takes 21: 6 for the two Chinese
        // characters, 10 for Modbus-TCP, 3 dots and the line end. More than 25 means that the
        // outcome has been added.
        ASSERT_TRUE(WaitFor([&] { return window->infoLog().text().size() > 25; }, 10s));
        const QString log = QString::fromStdString(window->infoLog().text());
        EXPECT_TRUE(Matches(QStringLiteral("检测Modbus-TCP\\.\\.\\.\r\n%1\r\n").arg(c.line), log))
            << log.toStdString();

        // The list marks the module's row with the outcome, and no other row.
        const DeviceListModel& model = window->deviceListModel();
        const int row = RowOf(model, Module(0).mac);
        // The mark is an optional bool. A row without a mark holds nullopt, which equals neither
        // true nor false, so a missing mark fails here also where no answer is expected.
        EXPECT_EQ(model.modbusAnswers(row), c.answers);
        // Cutting the log after its first newline drops the heading. What is left must be the
        // row's text and a line end, so log and list word the outcome alike.
        EXPECT_EQ(model.modbusText(row) + "\r\n", log.mid(log.indexOf('\n') + 1));
        const QModelIndex name = model.index(row, NAME_COLUMN);
        // The row carries an icon for either outcome; which icon it is is not compared here.
        EXPECT_FALSE(model.data(name, Qt::DecorationRole).value<QIcon>().isNull());
        // After the marks of its address, if any (the simulator's addresses are this host's).
        EXPECT_TRUE(model.data(name, Qt::AccessibleDescriptionRole)
                        .toString()
                        .endsWith(model.modbusText(row)));
        EXPECT_EQ(model.modbusAnswers(RowOf(model, Module(1).mac)), std::nullopt);
    }
}

// Covers the two cases where the check ends before any Modbus connection: the module does not
// answer the parameter read that comes first, or no module is chosen.
TEST_F(WindowModbus, TheButtonReadsTheModuleAfreshAndSaysWhenItCannot) {
    // Nobody answers the reads: nothing is checked, and the line says why.
    ASSERT_NO_FATAL_FAILURE(OpenOffline(true));
    Click(Net<QPushButton>("modbusCheckButton"));
    // Two attempts of two seconds each, on the fake clock.
    EXPECT_TRUE(LogReads("检测Modbus-TCP...\r\nModbus-TCP：未检测：读取参数失败，设备无应答\r\n"));

    // None chosen: nothing is sent.
    window->chosen() = ChosenModule{};
    // With an empty choice the line asks the user to choose a module, and the usual heading does
    // not appear.
    Click(Net<QPushButton>("modbusCheckButton"));
    EXPECT_TRUE(LogReads("请先在设备列表中双击选择设备\r\n"));
}

// A module whose record says 127.0.0.1: what answers there is the simulator on
// this computer, so nothing is connected to.
TEST_F(WindowModbus, AModuleAtAnAddressNoModuleCanHaveIsNotCheckedThere) {
    // The address is a number with its first byte highest: 0x7F000001 is 127.0.0.1. The simulator
    // does serve Modbus here, so only the check's own refusal keeps it from being reached.
    sim::SimOptions options = ServingModules(1);
    options.factoryAddress = 0x7F000001;
    ASSERT_NO_FATAL_FAILURE(OpenAndChoose(options, 0));
    Click(Net<QPushButton>("modbusCheckButton"));
    const std::string line = "检测Modbus-TCP...\r\nModbus-TCP：未检测：设备的地址 127.0.0.1 "
                             "不是设备能有的地址（0.x.x.x、127.x.x.x、224.0.0.0 及以上），"
                             "在此应答的只会是本机或无人\r\n";
    // The whole log is compared, so any further line, such as an outcome from a connection, would
    // fail.
    EXPECT_TRUE(WaitFor([&] { return window->infoLog().text() == line; }, 10s))
        << window->infoLog().text();
    const DeviceListModel& model = window->deviceListModel();
    // An address that is refused still marks the row, as not answering. That differs from nullopt,
    // the state of a row never checked.
    EXPECT_EQ(model.modbusAnswers(RowOf(model, Module(0).mac)), false);
    // The server's own count shows that no connection was made, which the wording alone could not
    // prove.
    EXPECT_EQ(simulator->modbus()->stats().connections, 0u);
}

// Checks four selected rows through the context menu, with module 2 refusing, then compares the
// totals in the log, each row's mark and each row's line. A second search must clear the marks.
TEST_F(WindowModbus, TheListsMenuChecksEverySelectedRowAndMarksEach) {
    ASSERT_NO_FATAL_FAILURE(Open(ServingModules(4, {{2, ModbusBehaviour::Refuse}})));
    Search();
    auto* list = Child<QTreeView>(*window, "deviceList");
    list->selectAll();
    const QRect first = list->visualRect(list->model()->index(0, 0));
    // The signal is emitted directly in place of a right click, at the middle of the first row.
    // The menu has to be open without blocking, since the test goes on to find it as a child of
    // the list.
    Q_EMIT list->customContextMenuRequested(first.center());
    auto* menu = list->findChild<QMenu*>("deviceListMenu");
    ASSERT_NE(menu, nullptr);
    auto* check = menu->findChild<QAction*>("modbusCheckAction");
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->text(), "检测Modbus");
    check->trigger();
    menu->close();

    // The closing line with the totals is expected as soon as the window says that no rows are
    // being checked.
    ASSERT_TRUE(WaitFor([&] { return !window->checkingRows(); }, 10s));
    const std::string log = window->infoLog().text();
    EXPECT_TRUE(log.starts_with("检测Modbus-TCP：4 个设备...\r\n")) << log;
    EXPECT_TRUE(log.ends_with("Modbus-TCP检测结束：3 个应答，1 个未应答\r\n")) << log;
    const DeviceListModel& model = window->deviceListModel();
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const Mac mac = Module(i).mac;
        const int row = RowOf(model, mac);
        const QString where =
            QStringLiteral("Modbus-TCP 192.168.0.%1:502 单元号 %2：").arg(101 + i).arg(1 + i);
        EXPECT_EQ(model.modbusAnswers(row), i != 2);
        EXPECT_TRUE(model.modbusText(row).startsWith(where)) << model.modbusText(row).toStdString();
        // One line each in the information area.
        const std::string line =
            QStringLiteral("%1  %2\r\n")
                .arg(QString::fromStdString(MacDashedText(mac)), model.modbusText(row))
                .toStdString();
        // Only the presence of the line is checked, not its place: the checks may end in any
        // order.
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(model.modbusText(RowOf(model, Module(2).mac)),
              "Modbus-TCP 192.168.0.103:502 单元号 3：连接被拒绝：此端口无程序监听");

    // A new search lists the modules afresh, unmarked.
    Search();
    // Nullopt, not false: the old outcome is gone rather than turned into a failure.
    for (int row = 0; row < model.rowCount(); ++row)
        EXPECT_EQ(model.modbusAnswers(row), std::nullopt);
}

// Adds to the page test a settings folder of its own and short ways to the batch dialog's widgets.
// OpenBatch has to come before In and Cell, which look inside the dialog it finds.
class WindowModbusBatch : public PageTest {
protected:
    WindowModbusBatch() {
        // The path holds for QSettings objects made later, so it is set here, before a test body
        // opens the window. User settings in INI format then go to the temporary folder, and a
        // test neither reads nor changes those of the real user.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    }
    // A failed ASSERT leaves only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop as well. Each call fetches the pointer again, as a dialog closed before is no longer
    // the current one.
    void OpenBatch() {
        Click(Child<QPushButton>(*window, "batchButton"));
        dialog = window->batchDialog();
        ASSERT_NE(dialog, nullptr);
    }
    // Uses EXPECT because ASSERT returns without a value and cannot stand in a function that
    // returns one.
    template <typename T> T* In(const char* name) {
        T* w = Child<T>(*dialog, name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // The row must exist in the plan. Column 5 holds the outcome of the Modbus check.
    QString Cell(int row, int column) {
        return In<QTreeWidget>("planList")->topLevelItem(row)->text(column);
    }

    QTemporaryDir settings;
    BatchAddressDialog* dialog = nullptr;
};

// Gives four modules new addresses and unit ids with the check afterwards turned on, then compares
// the summary, the plan's cells, the list's marks and the log. At the end it opens the dialog
// again to see that the choice was kept.
TEST_F(WindowModbusBatch, ChecksEachModuleAtItsNewAddressAndUnitIdAfterTheWrites) {
    // Listed newest first: plan row r is module 3 - r; module 1 refuses.
    ASSERT_NO_FATAL_FAILURE(Open(ServingModules(4, {{1, ModbusBehaviour::Refuse}})));
    Search();
    Child<QTreeView>(*window, "deviceList")->selectAll();
    ASSERT_NO_FATAL_FAILURE(OpenBatch());
    auto* verify = In<QCheckBox>("modbusVerifyCheck");
    EXPECT_EQ(verify->text(), "完成后检测Modbus-TCP");
    EXPECT_FALSE(verify->isChecked());
    EXPECT_EQ(In<QTreeWidget>("planList")->headerItem()->text(5), "Modbus-TCP检测");
    verify->click();
    Type(In<QLineEdit>("firstIpEdit"), "192.168.0.21");
    // A different box from modbusVerifyCheck: this one belongs to the unit ids to be written, the
    // other to the check after the writes.
    In<QCheckBox>("modbusCheck")->click();
    Type(In<QLineEdit>("firstModbusEdit"), "31");
    Click(In<QPushButton>("startButton"));
    ASSERT_TRUE(WaitFor([&] { return !dialog->running(); }, 30s));

    // The writes succeed for all four modules, so the one that refuses Modbus counts only in the
    // second part. It is named by MAC: module 1 has the one ending in 02.
    EXPECT_EQ(In<QLabel>("summaryLabel")->text(),
              "结束：完成 4 个，失败 0 个。Modbus-TCP：3 个应答，1 个未应答：02-00-00-00-00-02");
    const DeviceListModel& model = window->deviceListModel();
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        const Mac mac = Module(static_cast<size_t>(3 - r)).mac;
        // Checked where the module listens now, under its new unit id.
        const QString line = model.modbusText(RowOf(model, mac));
        const QString where =
            QStringLiteral("Modbus-TCP 192.168.0.%1:502 单元号 %2：").arg(21 + r).arg(31 + r);
        EXPECT_TRUE(line.startsWith(where)) << line.toStdString();
        // The plan's cell leaves out the address and unit id; put behind them, it gives the list's
        // line exactly.
        EXPECT_EQ(where + Cell(r, 5), line);
        if (r == 2)
            EXPECT_EQ(Cell(r, 5), "连接被拒绝：此端口无程序监听");
        else
            EXPECT_TRUE(
                Matches(QStringLiteral("应答，%1 ms，寄存器 0：%2").arg(MS, VALUE), Cell(r, 5)))
                << Cell(r, 5).toStdString();
    }
    EXPECT_TRUE(window->infoLog().text().ends_with(
        "结束：完成 4 个，失败 0 个。Modbus-TCP：3 个应答，1 个未应答：02-00-00-00-00-02\r\n"));

    // The choice is remembered with the dialog's other settings.
    Click(In<QPushButton>("closeButton"));
    // Waits until the window has let go of the closed dialog, so that the next OpenBatch gets a
    // new one.
    ASSERT_TRUE(WaitFor([&] { return window->batchDialog() == nullptr; }));
    ASSERT_NO_FATAL_FAILURE(OpenBatch());
    // The box was off when the dialog first opened, so a tick in the new dialog can only come from
    // the stored choice.
    EXPECT_TRUE(In<QCheckBox>("modbusVerifyCheck")->isChecked());
}

// The counterpart with the box left off: the summary has no Modbus part, the cell stays empty and
// the row has no mark, although both modules would have answered.
TEST_F(WindowModbusBatch, WithoutTheCheckBoxNothingIsChecked) {
    ASSERT_NO_FATAL_FAILURE(Open(ServingModules(2)));
    Search();
    Child<QTreeView>(*window, "deviceList")->selectAll();
    ASSERT_NO_FATAL_FAILURE(OpenBatch());
    Type(In<QLineEdit>("firstIpEdit"), "192.168.0.21");
    Click(In<QPushButton>("startButton"));
    ASSERT_TRUE(WaitFor([&] { return !dialog->running(); }, 30s));
    EXPECT_EQ(In<QLabel>("summaryLabel")->text(), "结束：完成 2 个，失败 0 个");
    EXPECT_EQ(Cell(0, 5), "");
    EXPECT_EQ(window->deviceListModel().modbusAnswers(0), std::nullopt);
}

// Every ending as the window words it, from results no simulator needs to make.
TEST(ModbusOutcomeText, WordsEveryEndingOnce) {
    // There is no fixture here to set up the application, so the test asks for it itself.
    TestApp();
    // Two registers from register 3, at port 5020 and unit 9. The function code for ReadHolding is
    // also 3, which is the number the wrong function text expects.
    const CheckRequest request{"10.0.0.7", 5020, 9, modbus::Function::ReadHolding, 3, 2, 2000ms};
    // 1234 us is the time for each result unless changed below, and is worded as 1.2 ms.
    const auto result = [](CheckEnding ending) {
        CheckResult r;
        r.ending = ending;
        r.took = 1234us;
        return r;
    };
    CheckResult answers = result(CheckEnding::Answers);
    answers.values = {215, 480};
    // 12.6 ms is shown rounded, as 13 ms, while the shorter 1.234 ms keeps one decimal.
    answers.took = 12'600us;
    CheckResult exception = result(CheckEnding::Exception);
    exception.exception = modbus::ILLEGAL_DATA_ADDRESS;
    CheckResult unknownException = result(CheckEnding::Exception);
    unknownException.exception = 7;
    CheckResult failed = result(CheckEnding::ConnectFailed);
    failed.error = EHOSTUNREACH;
    // All the received values are filled in whichever field is wrong, so the wording has to pick
    // the right one by the field: 77 for the transaction, 4 for the unit, 0x10 shown as 16 for the
    // function.
    const auto wrong = [&](WrongField field) {
        CheckResult r = result(CheckEnding::WrongAnswer);
        r.wrong = field;
        r.gotTransaction = 77;
        r.gotUnit = 4;
        r.gotFunction = 0x10;
        return r;
    };
    using ops::NotTried;
    // The outcome is either the result of a check or the reason why none was tried; the table
    // holds both kinds.
    struct Case {
        ops::CheckOutcome result;
        QString text;
    };
    const Case cases[] = {
        {answers, "应答，13 ms，寄存器 3：215, 480"},
        {exception, "以异常 2（非法数据地址）应答，1.2 ms"},
        {unknownException, "以异常 7（未知异常）应答，1.2 ms"},
        {result(CheckEnding::Refused), "连接被拒绝：此端口无程序监听"},
        {result(CheckEnding::NoAnswer), "已连接，但 1.2 ms 内无应答"},
        {failed,
         QStringLiteral("连接失败：%1").arg(QString::fromLocal8Bit(std::strerror(EHOSTUNREACH)))},
        {result(CheckEnding::Closed), "服务器未应答就关闭了连接"},
        {wrong(WrongField::Transaction), "错误的应答：事务号 77 不是本次请求的"},
        {wrong(WrongField::Protocol), "错误的应答：协议号不是0"},
        {wrong(WrongField::Unit), "错误的应答：来自单元号 4，而不是 9"},
        {wrong(WrongField::Function), "错误的应答：功能码 16，而不是 3"},
        {wrong(WrongField::Length), "错误的应答：长度与请求不符"},
        {wrong(WrongField::Exception), "错误的应答：异常码0不是Modbus异常"},
        {NotTried{NotTried::Reason::ClientMode}, "设备工作在TCP客户端模式，不监听任何端口，未检测"},
        {NotTried{NotTried::Reason::NoAddress}, "设备使用DHCP，当前地址未知，未检测"},
        {result(CheckEnding::Invalid), "检测请求无法发送"},
    };
    // The line is the address and unit id followed by the ending's text; the cell is the text
    // alone.
    for (const Case& c : cases) {
        EXPECT_EQ(ModbusEndingText(request, c.result), c.text);
        ops::ModbusCheckResult whole;
        whole.request = request;
        whole.check = c.result;
        EXPECT_EQ(ModbusCheckLine(whole), "Modbus-TCP 10.0.0.7:5020 单元号 9：" + c.text);
        EXPECT_EQ(ModbusCheckCell(whole), c.text);
    }

    // Not tried: no request, the ending alone.
    ops::ModbusCheckResult client;
    client.check = NotTried{NotTried::Reason::ClientMode};
    EXPECT_EQ(ModbusCheckLine(client),
              "Modbus-TCP：设备工作在TCP客户端模式，不监听任何端口，未检测");
    ops::ModbusCheckResult unusable;
    unusable.check = NotTried{NotTried::Reason::UnusableAddress, 0x7F000001};
    const QString unusableText = "未检测：设备的地址 127.0.0.1 不是设备能有的地址（0.x.x.x、"
                                 "127.x.x.x、224.0.0.0 及以上），在此应答的只会是本机或无人";
    EXPECT_EQ(ModbusCheckLine(unusable), "Modbus-TCP：" + unusableText);
    // Not read: nothing checked, and why.
    ops::ModbusCheckResult unread;
    // A failed read decides the words by itself; the check's outcome is left as it was made.
    unread.read.ending = ops::Ending::Failed;
    unread.read.failure = ops::Failure::SharedMac;
    EXPECT_EQ(ModbusCheckCell(unread),
              "未检测：读取参数失败，此MAC有两个设备应答且内容不同，两个设备共用此MAC：请断开其中一"
              "个设备，再修改另一个设备的MAC地址");

    // In English: the translation built into the window.
    QTranslator window;
    QTranslator qt;
    ASSERT_TRUE(InstallUiLanguage(TestApp(), UiLanguage::English, window, qt));
    ops::ModbusCheckResult whole;
    whole.request = request;
    whole.check = exception;
    EXPECT_EQ(ModbusCheckLine(whole),
              "Modbus-TCP 10.0.0.7:5020 unit 9: answers with exception 2 (illegal data address) "
              "in 1.2 ms");
    whole.check = result(CheckEnding::Refused);
    EXPECT_EQ(ModbusCheckCell(whole), "connection refused: nothing listens at this port");
    // The same result objects as above now give English: the words are made at each call, not
    // stored in the result.
    EXPECT_TRUE(ModbusCheckCell(unusable).startsWith(
        "not checked: the module's address 127.0.0.1 is not one a module can have"))
        << ModbusCheckCell(unusable).toStdString();
    // Translators are installed for the whole application, so they are taken out before these
    // locals end and later tests find the Chinese texts again.
    QCoreApplication::removeTranslator(&window);
    QCoreApplication::removeTranslator(&qt);
}

// The list, the pages and the batch take each failure's words from one table:
// one Chinese text each, translated.
TEST(FailureReasonText, WordsEachFailureOnceInEachLanguage) {
    using ops::Failure;
    // The order matters below: outcomes[2] is expected to be Refused.
    const Failure failures[] = {Failure::NoReply,       Failure::SharedMac,
                                Failure::Refused,       Failure::ReadBackDiffers,
                                Failure::PartialParams, Failure::OldMacAnswers,
                                Failure::NewMacTaken,   Failure::NewMacTwice,
                                Failure::Superseded,    Failure::Stopped};
    std::vector<ops::Outcome> outcomes;
    for (const Failure failure : failures) {
        // All failures are given the same step, so a difference between their texts comes from the
        // failure itself.
        ops::Outcome outcome = ops::Outcome::Fail(failure, ops::Step::Write);
        outcome.fields = {"gateway"};
        outcomes.push_back(outcome);
    }
    // Silence after a write says that it may have been taken.
    outcomes.push_back(ops::Outcome::Unconfirmed(ops::Step::ReadBack));
    // Matches a common Chinese character. The Chinese texts must contain one; in English a match
    // would show a text left untranslated.
    const QRegularExpression chinese(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
    QStringList texts;
    for (const ops::Outcome& outcome : outcomes) {
        const QString text = FailureReason(outcome);
        EXPECT_TRUE(text.contains(chinese)) << text.toStdString();
        // Each text is compared with those before it, so two failures that share the same words
        // are caught.
        EXPECT_FALSE(texts.contains(text)) << text.toStdString();
        texts << text;
    }
    // No status was set on this outcome, so the text shows 0.
    EXPECT_EQ(FailureReason(outcomes[2]), "设备拒绝写入（状态 0）");
    EXPECT_EQ(FailureReason(outcomes.back()), "设备无应答，无法确认是否已写入");
    // Silence during a read leaves no doubt about a write, so the text is the shorter one.
    EXPECT_EQ(FailureReason(ops::Outcome::Unconfirmed(ops::Step::Read)), "设备无应答");

    QTranslator window;
    QTranslator qt;
    ASSERT_TRUE(InstallUiLanguage(TestApp(), UiLanguage::English, window, qt));
    for (const ops::Outcome& outcome : outcomes) {
        const QString text = FailureReason(outcome);
        EXPECT_FALSE(text.isEmpty());
        EXPECT_FALSE(text.contains(chinese)) << text.toStdString();
    }
    EXPECT_EQ(FailureReason(outcomes.back()),
              "the module did not answer, so whether the values were written is unknown");
    QCoreApplication::removeTranslator(&window);
    QCoreApplication::removeTranslator(&qt);
}

} // namespace
} // namespace velqor::apptest
