// The device parameters page: its controls, reading and writing against the
// simulated modules, values shown so that they go back unchanged, and the
// refused inputs.

#include "PageTestSupport.h"

#include "ConfigFrame.h"
#include "ModuleSide.h"
#include "ValueText.h"

#include "Samples.h"
#include "TestBytes.h"

#include <QCoreApplication>
#include <QLabel>
#include <QSet>
#include <QTest>

#include <iterator>

namespace velqor::apptest {
namespace {

// The page is driven through its widgets and checked in three places: the controls, the store kept
// for the chosen module and the frames on the wire. Two tables link edits and combos to members of
// DeviceParamStore, so that helpers can go through them. Some tests talk to simulated modules that
// answer by themselves; others open offline and push a reply in by hand, usually with ReadIn(), so
// that a write stays unanswered. The order that matters is choose, read, write: a write is refused
// until the page has all values of the chosen module.
struct ValueControl {
    const char* edit;
    const char* label;
    float DeviceParamStore::*field;
};
// The member pointers let ExpectShown() compare each edit with its value as store.*c.field. The
// label text is also the accessible name expected of the edit.
const ValueControl FLOATS[] = {
    {"tempUpperEdit", "温度上限值：", &DeviceParamStore::tempUpper},
    {"tempLowerEdit", "温度下限值：", &DeviceParamStore::tempLower},
    {"tempHysteresisEdit", "温度回差值：", &DeviceParamStore::tempHyst},
    {"humUpperEdit", "湿度上限值：", &DeviceParamStore::humUpper},
    {"humLowerEdit", "湿度下限值：", &DeviceParamStore::humLower},
    {"humHysteresisEdit", "湿度回差值：", &DeviceParamStore::humHyst},
    {"tempCalibrationEdit", "温度校准值：", &DeviceParamStore::tempCalib},
    {"humCalibrationEdit", "湿度校准值：", &DeviceParamStore::humCalib},
};
// The four combos have the same visible label, so access adds the limit each belongs to. Without
// it a screen reader would read out the same name four times.
struct RelayControl {
    const char* combo;
    const char* access;
    uint8_t DeviceParamStore::*field;
};
const RelayControl RELAYS[] = {
    {"tempUpperRelayCombo", "温度上限值 继电器关联：", &DeviceParamStore::tempUpperRelay},
    {"tempLowerRelayCombo", "温度下限值 继电器关联：", &DeviceParamStore::tempLowerRelay},
    {"humUpperRelayCombo", "湿度上限值 继电器关联：", &DeviceParamStore::humUpperRelay},
    {"humLowerRelayCombo", "湿度下限值 继电器关联：", &DeviceParamStore::humLowerRelay},
};

// A relay combo's entry for a value: "无", "1", "2", or the value itself.
QString RelayShown(uint8_t value) {
    return value == 0  ? QStringLiteral("无")
           : value < 3 ? QString::number(value)
                       : QStringLiteral("值 %1").arg(value);
}

// Builds the frame a module sends back after a read: the parameters in list with their values from
// store, under the module's MAC. A shorter list makes a partial reply.
std::vector<uint8_t> ReadReply(const Mac& mac, const DeviceParamList& list,
                               const DeviceParamStore& store) {
    return EncodeDeviceParamReply(mac, BuildParamReadReplyBlock(list, store));
}

class DevicePage : public PageTest {
protected:
    void OpenOffline(bool onFakeClock = false) {
        ASSERT_NO_FATAL_FAILURE(PageTest::OpenOffline(onFakeClock));
        ASSERT_NO_FATAL_FAILURE(ShowTab(1));
    }

    // A read of the chosen module, answered as a module would.
    void ReadIn(const DeviceParamStore& store,
                const DeviceParamList& list = StandardDeviceParamList()) {
        // read() is called directly and not by a click, so the log holds the result alone, without
        // the line 读取设备参数... that a click writes first. The request is started before the reply is
        // sent in, so that a read is waiting for it.
        window->infoLog().clear();
        window->devicePage()->read();
        ASSERT_TRUE(SendToWindow(ReadReply(CHOSEN, list, store)));
        ASSERT_TRUE(LogReads("读取设备参数成功！\r\n"));
    }

    // Clicks a button and returns the requests it put on the wire.
    std::vector<std::vector<uint8_t>> ClickAndSee(const char* button) {
        // The listener is opened before the click, or a request sent at once could be missed.
        PortListener wire;
        EXPECT_TRUE(wire.ok());
        Click(Device<QPushButton>(button));
        return Requests(wire);
    }

    void ExpectShown(const DeviceParamStore& store, const char* why) {
        EXPECT_EQ(Device<QLineEdit>("modbusAddressEdit")->text(),
                  QString::number(store.modbusAddress))
            << why;
        for (const ValueControl& c : FLOATS)
            EXPECT_EQ(Device<QLineEdit>(c.edit)->text().toStdString(),
                      FormatParamFloat(store.*c.field))
                << why << " " << c.edit;
        for (const RelayControl& r : RELAYS)
            EXPECT_EQ(Device<QComboBox>(r.combo)->currentText(), RelayShown(store.*r.field))
                << why << " " << r.combo;
    }
};

TEST_F(DevicePage, BuildsItsControlsEmptyAndInTabOrder) {
    ASSERT_NO_FATAL_FAILURE(Open(std::nullopt));
    ::DevicePage& page = *window->devicePage();
    const QRect area = page.rect();
    QSet<QString> names;
    const auto expectLabelled = [&](const char* object, const char* labelText,
                                    const QString& access) {
        QWidget* w = Device<QWidget>(object);
        ASSERT_NE(w, nullptr) << object;
        EXPECT_EQ(w->accessibleName(), access) << object;
        EXPECT_FALSE(names.contains(access)) << object;
        names.insert(access);
        auto* label = Child<QLabel>(page, LabelNameOf(object).c_str());
        ASSERT_NE(label, nullptr) << object;
        EXPECT_EQ(label->text(), QString::fromUtf8(labelText));
        EXPECT_EQ(label->buddy(), w);
        EXPECT_TRUE(area.contains(InPage(page, w))) << object;
        EXPECT_TRUE(area.contains(InPage(page, label))) << object;
    };
    expectLabelled("modbusAddressEdit", "ModBus地址：", "ModBus地址：");
    EXPECT_TRUE(Device<QLineEdit>("modbusAddressEdit")->text().isEmpty());
    for (const ValueControl& c : FLOATS) {
        expectLabelled(c.edit, c.label, QString::fromUtf8(c.label));
        EXPECT_TRUE(Device<QLineEdit>(c.edit)->text().isEmpty()) << c.edit;
        EXPECT_FALSE(Device<QLineEdit>(c.edit)->isReadOnly()) << c.edit;
    }
    for (const RelayControl& r : RELAYS) {
        expectLabelled(r.combo, "继电器关联：", QString::fromUtf8(r.access));
        auto* combo = Device<QComboBox>(r.combo);
        ASSERT_EQ(combo->count(), 3);
        EXPECT_EQ(combo->itemText(0), "无");
        EXPECT_EQ(combo->itemText(1), "1");
        EXPECT_EQ(combo->itemText(2), "2");
        EXPECT_EQ(combo->currentIndex(), -1);
        // Choices only: nothing typed can stand for a value.
        EXPECT_FALSE(combo->isEditable()) << r.combo;
        EXPECT_EQ(combo->lineEdit(), nullptr) << r.combo;
    }
    for (const auto& [object, text] :
         {std::pair{"readButton", "读取设备参数"}, std::pair{"writeButton", "配置设备参数"}}) {
        auto* button = Device<QPushButton>(object);
        EXPECT_EQ(button->text(), QString::fromUtf8(text));
        EXPECT_EQ(button->accessibleName(), QString::fromUtf8(text));
        EXPECT_TRUE(area.contains(InPage(page, button))) << object;
    }

    // The focus chain, read from the first button on.
    const QStringList expected{"readButton",          "writeButton",        "tempUpperEdit",
                               "tempLowerEdit",       "tempHysteresisEdit", "humUpperEdit",
                               "humLowerEdit",        "humHysteresisEdit",  "tempUpperRelayCombo",
                               "tempLowerRelayCombo", "humUpperRelayCombo", "humLowerRelayCombo",
                               "tempCalibrationEdit", "humCalibrationEdit", "modbusAddressEdit"};
    QStringList chain;
    QWidget* w = Device<QWidget>("readButton");
    for (int steps = 0; steps < 200 && chain.size() < expected.size(); ++steps) {
        if (expected.contains(w->objectName()) && !chain.contains(w->objectName()))
            chain << w->objectName();
        w = w->nextInFocusChain();
    }
    EXPECT_EQ(chain, expected);
}

TEST_F(DevicePage, ReadFillsEveryControlAndWriteSendsAllThirteen) {
    ASSERT_NO_FATAL_FAILURE(OpenAndChoose(Modules(2), 0));
    const Mac mac = Module(0).mac;
    ASSERT_NO_FATAL_FAILURE(ShowTab(1));

    const auto reads = ClickAndSee("readButton");
    const DeviceParamList list = StandardDeviceParamList();
    EXPECT_EQ(reads, (std::vector<std::vector<uint8_t>>{
                         EncodeDeviceParamRequest(mac, PARAM_OP_READ, list, {})}));
    ASSERT_TRUE(LogReads("读取设备参数...\r\n读取设备参数成功！\r\n"));
    EXPECT_EQ(window->chosen().deviceParamStore, Module(0).params);
    EXPECT_EQ(Device<QLineEdit>("modbusAddressEdit")->text(), "1");
    EXPECT_EQ(Device<QLineEdit>("tempUpperEdit")->text(), "30.0");
    EXPECT_EQ(Device<QLineEdit>("tempLowerEdit")->text(), "10.0");
    EXPECT_EQ(Device<QLineEdit>("tempHysteresisEdit")->text(), "1.0");
    EXPECT_EQ(Device<QLineEdit>("humUpperEdit")->text(), "80.0");
    EXPECT_EQ(Device<QLineEdit>("humLowerEdit")->text(), "20.0");
    EXPECT_EQ(Device<QLineEdit>("humHysteresisEdit")->text(), "2.0");
    EXPECT_EQ(Device<QLineEdit>("tempCalibrationEdit")->text(), "-0.5");
    EXPECT_EQ(Device<QLineEdit>("humCalibrationEdit")->text(), "0.0");
    EXPECT_EQ(Device<QComboBox>("tempUpperRelayCombo")->currentText(), "1");
    EXPECT_EQ(Device<QComboBox>("tempLowerRelayCombo")->currentText(), "无");
    EXPECT_EQ(Device<QComboBox>("humUpperRelayCombo")->currentText(), "2");
    EXPECT_EQ(Device<QComboBox>("humLowerRelayCombo")->currentText(), "无");

    Type(Device<QLineEdit>("modbusAddressEdit"), "7");
    Type(Device<QLineEdit>("tempUpperEdit"), "25.25");
    Type(Device<QLineEdit>("tempLowerEdit"), "-0.5");
    Type(Device<QLineEdit>("tempHysteresisEdit"), "0.25");
    Type(Device<QLineEdit>("humUpperEdit"), "90");
    Type(Device<QLineEdit>("humLowerEdit"), "12.5");
    Type(Device<QLineEdit>("humHysteresisEdit"), "3");
    Type(Device<QLineEdit>("tempCalibrationEdit"), " 1.5 ");
    Type(Device<QLineEdit>("humCalibrationEdit"), "-2");
    Device<QComboBox>("tempUpperRelayCombo")->setCurrentIndex(0);
    Device<QComboBox>("tempLowerRelayCombo")->setCurrentIndex(2);
    Device<QComboBox>("humUpperRelayCombo")->setCurrentIndex(0);
    Device<QComboBox>("humLowerRelayCombo")->setCurrentIndex(1);
    const DeviceParamStore expected{.tempUpper = 25.25f,
                                    .tempLower = -0.5f,
                                    .tempHyst = 0.25f,
                                    .tempUpperRelay = 0,
                                    .tempLowerRelay = 2,
                                    .humUpper = 90.0f,
                                    .humLower = 12.5f,
                                    .humHyst = 3.0f,
                                    .humUpperRelay = 0,
                                    .humLowerRelay = 1,
                                    .tempCalib = 1.5f,
                                    .humCalib = -2.0f,
                                    .modbusAddress = 7};

    // The write, then the read-back that confirms it.
    const auto writes = ClickAndSee("writeButton");
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].size(), 90u);
    EXPECT_EQ(writes[0], EncodeDeviceParamRequest(mac, PARAM_OP_WRITE, list, expected));
    EXPECT_EQ(writes[1], EncodeDeviceParamRequest(mac, PARAM_OP_READ, list, {}));
    ASSERT_TRUE(LogReads("设置参数... \r\n下载设备参数成功！\r\n"));
    EXPECT_EQ(window->chosen().deviceParamStore, expected);
    EXPECT_EQ(Module(0).params, expected);
    EXPECT_EQ(Module(1).params, sim::DefaultModule(1).params);

    // Read back: what was typed, with the decimals it needs.
    Type(Device<QLineEdit>("tempUpperEdit"), "0");
    Click(Device<QPushButton>("readButton"));
    ASSERT_TRUE(LogReads("读取设备参数...\r\n读取设备参数成功！\r\n"));
    ExpectShown(expected, "read back");
    EXPECT_EQ(Device<QLineEdit>("tempUpperEdit")->text(), "25.25");
    EXPECT_EQ(Device<QLineEdit>("tempHysteresisEdit")->text(), "0.25");
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(DevicePage, ShownValuesGoBackExactlyWhenUntouched) {
    ASSERT_NO_FATAL_FAILURE(OpenOffline());
    const DeviceParamStore store = test::EdgeStore();
    ASSERT_NO_FATAL_FAILURE(ReadIn(store));

    const std::pair<const char*, const char*> texts[] = {
        {"tempUpperEdit", "30.0"},      {"tempLowerEdit", "25.25"},
        {"tempHysteresisEdit", "0.25"}, {"humUpperEdit", "0.1"},
        {"humLowerEdit", "123456.79"},  {"humHysteresisEdit", "0.001"},
        {"tempCalibrationEdit", "nan"}, {"humCalibrationEdit", "-0.0"},
        {"modbusAddressEdit", "255"},
    };
    for (const auto& [edit, text] : texts)
        EXPECT_EQ(Device<QLineEdit>(edit)->text(), text) << edit;
    // Relay values without an entry of their own are shown as they are.
    EXPECT_EQ(Device<QComboBox>("tempUpperRelayCombo")->currentText(), "值 3");
    EXPECT_EQ(Device<QComboBox>("humUpperRelayCombo")->currentText(), "值 255");

    const auto writes = ClickAndSee("writeButton");
    EXPECT_EQ(writes, (std::vector<std::vector<uint8_t>>{EncodeDeviceParamRequest(
                          CHOSEN, PARAM_OP_WRITE, StandardDeviceParamList(), store)}));
    EXPECT_EQ(window->infoLog().text(), "设置参数... \r\n");
}

// A module holds a relay value the page has no entry for (another tool wrote
// it): the page shows it, and a write of another value sends it back as it came.
TEST_F(DevicePage, ARelayValueWithoutAnEntryIsKeptUntilAnotherIsPicked) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator(Modules(1)));
    const Mac mac = Module(0).mac;
    DeviceParamStore held = Module(0).params;
    held.tempLowerRelay = 7;
    ASSERT_TRUE(SendToSimulator(
        EncodeDeviceParamRequest(mac, PARAM_OP_WRITE, StandardDeviceParamList(), held)));
    ASSERT_EQ(Module(0).params, held);
    ASSERT_NO_FATAL_FAILURE(Open(std::nullopt));
    Search();
    ASSERT_NO_FATAL_FAILURE(Choose(mac));
    ASSERT_NO_FATAL_FAILURE(ShowTab(1));
    window->infoLog().clear();
    Click(Device<QPushButton>("readButton"));
    ASSERT_TRUE(LogReads("读取设备参数...\r\n读取设备参数成功！\r\n"));
    auto* combo = Device<QComboBox>("tempLowerRelayCombo");
    ExpectShown(held, "read");
    ASSERT_EQ(combo->count(), 4);
    EXPECT_EQ(combo->currentIndex(), 3);

    // Typing picks nothing that is not an entry.
    combo->setFocus();
    QTest::keyClicks(combo, "7x");
    QTest::keyClicks(combo, "xyz");
    EXPECT_EQ(combo->currentText(), "值 7");

    // Only the temperature upper limit changes: 7 goes back as it came, unasked.
    Type(Device<QLineEdit>("tempUpperEdit"), "35");
    window->infoLog().clear();
    Click(Device<QPushButton>("writeButton"));
    ASSERT_TRUE(LogReads("设置参数... \r\n下载设备参数成功！\r\n"));
    DeviceParamStore expected = held;
    expected.tempUpper = 35.0f;
    EXPECT_EQ(Module(0).params, expected);
    EXPECT_TRUE(boxes.questions.empty());
    EXPECT_EQ(combo->currentText(), "值 7");

    // An entry picked replaces it; the next read shows the three entries alone.
    combo->setCurrentIndex(2);
    window->infoLog().clear();
    Click(Device<QPushButton>("writeButton"));
    ASSERT_TRUE(LogReads("设置参数... \r\n下载设备参数成功！\r\n"));
    expected.tempLowerRelay = 2;
    EXPECT_EQ(Module(0).params, expected);
    window->infoLog().clear();
    Click(Device<QPushButton>("readButton"));
    ASSERT_TRUE(LogReads("读取设备参数...\r\n读取设备参数成功！\r\n"));
    ExpectShown(expected, "read after the pick");
    EXPECT_EQ(combo->count(), 3);
}

TEST_F(DevicePage, APartialReadRefreshesEveryControlAndSaysWhatMayBeWritten) {
    ASSERT_NO_FATAL_FAILURE(OpenOffline());
    const DeviceParamStore first = test::TypicalStore();
    ASSERT_NO_FATAL_FAILURE(ReadIn(first));
    ExpectShown(first, "first read");
    // Neither of these two changes is written, and the next reply does not contain these
    // parameters. Both controls must still go back to the values of the first read.
    Type(Device<QLineEdit>("tempLowerEdit"), "99");
    Device<QComboBox>("tempLowerRelayCombo")->setCurrentIndex(0);

    // The same module reports only its temperature upper limit (25.5) and Modbus
    // address (3): every value is still its own.
    const auto partial = EncodeDeviceParamReply(CHOSEN, test::Hex(test::READ_REPLY_EXAMPLE_BLOCK));
    window->infoLog().clear();
    window->devicePage()->read();
    ASSERT_TRUE(SendToWindow(partial));
    ASSERT_TRUE(LogReads("读取设备参数成功！\r\n"));
    // The two reported values are put over the first store, and the other eleven stay from the
    // full read.
    const DeviceParamStore expected = test::WithReadReplyExample(first);
    EXPECT_EQ(window->chosen().deviceParamStore, expected);
    ExpectShown(expected, "partial read");
    EXPECT_EQ(Device<QLineEdit>("tempLowerEdit")->text(), "5.0");
    // The write is allowed, because this module was read in full before. One frame is seen: nobody
    // answers, so no read-back has followed yet.
    EXPECT_EQ(ClickAndSee("writeButton").size(), 1u);

    // Another module reports part of its values: the rest are not its own.
    const Mac other{0x02, 0x00, 0x00, 0x00, 0x00, 0x77};
    DeviceEntry module;
    module.mac = other;
    // The partial reply that was enough a moment ago now leaves eleven values that this module has
    // not reported. The read itself succeeds, but a write has to be refused, or the module would
    // get values belonging to another.
    window->chosen().choose(module);
    window->infoLog().clear();
    window->devicePage()->read();
    ASSERT_TRUE(
        SendToWindow(EncodeDeviceParamReply(other, test::Hex(test::READ_REPLY_EXAMPLE_BLOCK))));
    ASSERT_TRUE(LogReads("读取设备参数成功！\r\n"
                         "设备只报告了部分参数，其余数值不是此设备的，不能写入\r\n"));
    EXPECT_TRUE(ClickAndSee("writeButton").empty());
    EXPECT_EQ(window->infoLog().text(), "请先读取所选设备的全部设备参数\r\n");
}

TEST_F(DevicePage, OddValuesAreAskedAboutBeforeTheyGoOut) {
    ASSERT_NO_FATAL_FAILURE(OpenOffline());
    ASSERT_NO_FATAL_FAILURE(ReadIn(test::TypicalStore()));
    // Both values can be sent, so they are no input errors: a lower limit of 99 lies above the
    // upper one, and a hysteresis is not expected below zero. They need a yes from the user.
    Type(Device<QLineEdit>("tempLowerEdit"), "99");
    Type(Device<QLineEdit>("humHysteresisEdit"), "-1");
    boxes.answer = false;
    EXPECT_TRUE(ClickAndSee("writeButton").empty());
    // Both odd values go into one question and are not asked about one after the other.
    ASSERT_EQ(boxes.questions.size(), 1u);
    EXPECT_EQ(boxes.questions[0], "以下数值不常见：\n  温度下限值高于温度上限值\n  "
                                  "湿度回差值为负数\n仍要写入吗？");
    EXPECT_EQ(window->infoLog().text(), "已取消，未发送任何数据\r\n");
    // After a no the store must still hold the values read. Taking over the typed ones before the
    // question would leave numbers there that the module does not have.
    EXPECT_EQ(window->chosen().deviceParamStore, test::TypicalStore());

    // The edits keep the typed values after the no, so a second click is enough to send them.
    boxes.answer = true;
    const auto writes = ClickAndSee("writeButton");
    ASSERT_EQ(writes.size(), 1u);
    // After a yes the store takes the values with the sending of the write; no module has
    // acknowledged anything here.
    EXPECT_EQ(window->chosen().deviceParamStore.tempLower, 99.0f);
    EXPECT_EQ(window->chosen().deviceParamStore.humHyst, -1.0f);
}

// Every read and write ends with a line, also when no module answers.
TEST_F(DevicePage, SilentModulesEndReadsAndWritesWithALine) {
    ASSERT_NO_FATAL_FAILURE(OpenOffline(true));
    Click(Device<QPushButton>("readButton"));
    EXPECT_TRUE(LogReads("读取设备参数...\r\n读取设备参数失败：设备无应答\r\n"));
    EXPECT_TRUE(ClickAndSee("writeButton").empty());
    EXPECT_EQ(window->infoLog().text(), "请先读取所选设备的全部设备参数\r\n");

    ASSERT_NO_FATAL_FAILURE(ReadIn(test::TypicalStore()));
    Click(Device<QPushButton>("writeButton"));
    // Neither acknowledged nor read back: it may or may not have been taken.
    EXPECT_TRUE(LogReads("设置参数... \r\n下载设备参数未确认：设备无应答，无法确认是否已写入\r\n"));
}

TEST_F(DevicePage, NothingGoesOutBeforeAModuleIsChosen) {
    ASSERT_NO_FATAL_FAILURE(Open(std::nullopt));
    ASSERT_NO_FATAL_FAILURE(ShowTab(1));
    for (const char* button : {"readButton", "writeButton"}) {
        EXPECT_TRUE(ClickAndSee(button).empty()) << button;
        // The log holds this line alone for the second button too, so a click replaces the text of
        // the one before.
        EXPECT_EQ(window->infoLog().text(), "请先在设备列表中双击选择设备\r\n") << button;
    }
}

TEST_F(DevicePage, RefusesValuesThatCannotBeSentAndSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(OpenOffline());

    // Before any read nothing may overwrite the module's limits.
    EXPECT_TRUE(ClickAndSee("writeButton").empty());
    EXPECT_EQ(window->infoLog().text(), "请先读取所选设备的全部设备参数\r\n");
    EXPECT_EQ(window->chosen().deviceParamStore, DeviceParamStore{});

    struct Case {
        const char* edit;
        QString text;
        const char* line;
    };
    const Case cases[] = {
        {"modbusAddressEdit", "256", "不合格的ModBus地址!!!\r\n应为 0 到 255 的整数\r\n"},
        {"modbusAddressEdit", "-1", "不合格的ModBus地址!!!\r\n应为 0 到 255 的整数\r\n"},
        {"modbusAddressEdit", "abc", "不合格的ModBus地址!!!\r\n应为 0 到 255 的整数\r\n"},
        {"modbusAddressEdit", "", "不合格的ModBus地址!!!\r\n应为 0 到 255 的整数\r\n"},
        {"modbusAddressEdit", "1.5", "不合格的ModBus地址!!!\r\n应为 0 到 255 的整数\r\n"},
        {"tempUpperEdit", "12abc",
         "不合格的数值: 温度上限值!!!\r\n应为十进制数，如 25.25、-0.5 或 30\r\n"},
        {"tempLowerEdit", "abc",
         "不合格的数值: 温度下限值!!!\r\n应为十进制数，如 25.25、-0.5 或 30\r\n"},
        {"tempHysteresisEdit", "",
         "不合格的数值: 温度回差值!!!\r\n应为十进制数，如 25.25、-0.5 或 30\r\n"},
        {"humUpperEdit", "1e5",
         "不合格的数值: 湿度上限值!!!\r\n应为十进制数，如 25.25、-0.5 或 30\r\n"},
        {"humLowerEdit", "1" + QString(40, '0'),
         "不合格的数值: 湿度下限值!!!\r\n应为十进制数，如 25.25、-0.5 或 30\r\n"},
        {"humHysteresisEdit", "nan",
         "不合格的数值: 湿度回差值!!!\r\n应为十进制数，如 25.25、-0.5 或 30\r\n"},
        {"tempCalibrationEdit", "1.2.3",
         "不合格的数值: 温度校准值!!!\r\n应为十进制数，如 25.25、-0.5 或 30\r\n"},
        {"humCalibrationEdit", "--1",
         "不合格的数值: 湿度校准值!!!\r\n应为十进制数，如 25.25、-0.5 或 30\r\n"},
    };
    const DeviceParamStore store = test::TypicalStore();
    PortListener wire;
    ASSERT_TRUE(wire.ok());
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(ReadIn(store));
        auto* edit = Device<QLineEdit>(c.edit);
        Type(edit, c.text);
        Click(Device<QPushButton>("writeButton"));
        QCoreApplication::processEvents();
        // Refused before anything was asked: no request waits.
        EXPECT_FALSE(window->exchange().nextDeadline()) << c.edit << " " << c.text.toStdString();
        EXPECT_EQ(window->infoLog().text(), c.line) << c.edit << " " << c.text.toStdString();
        EXPECT_TRUE(WaitFor([&] { return InfoAreaText(*window) == Shown(c.line); }));
        EXPECT_EQ(window->focusWidget(), edit) << c.edit;
        EXPECT_EQ(window->chosen().deviceParamStore, store) << c.edit;
    }
    // Only the read requests of ReadIn went out, in any row.
    const auto sent = Requests(wire);
    EXPECT_GE(sent.size(), std::size(cases));
    for (const auto& request : sent)
        EXPECT_EQ(request, EncodeDeviceParamRequest(CHOSEN, PARAM_OP_READ,
                                                    StandardDeviceParamList(), DeviceParamStore{}));
    // The same page with good values goes out.
    ASSERT_NO_FATAL_FAILURE(ReadIn(store));
    EXPECT_EQ(ClickAndSee("writeButton").size(), 1u);
}

} // namespace
} // namespace velqor::apptest
