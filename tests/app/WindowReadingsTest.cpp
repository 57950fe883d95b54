// The device list's reading columns against simulated modules that measure:
// each checked module's temperature and humidity as the simulator serves them,
// decoded by the window's register profile; a failed sensor as failed with its
// reason; a profile file refused with the file, the field and why.

#include "PageTestSupport.h"

#include "AppTestSupport.h"

#include "CalibrationDialog.h"
#include "DeviceListModel.h"
#include "MainWindow.h"
#include "ProfileDialog.h"
#include "ReadingsView.h"

#include "Calibration.h"
#include "ModbusMap.h"
#include "ReadingLog.h"
#include "ReadingProfile.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeView>

#include <gtest/gtest.h>

namespace velqor::apptest {
namespace {

using namespace std::chrono_literals;

// Drives a real main window against three simulated modules that measure, and compares what the
// window shows with what the simulator serves. A test stores its settings first, because the
// window takes its polling period and register profile from them, then searches, and then runs the
// Modbus check that starts the polling. Readings arrive later through the event loop, so the tests
// wait on model cells or plots instead of sleeping. The second fixture builds on the first and
// follows the calibration dialog from sampling to the read-back. Expected values are computed from
// the simulator's current parameters, so they follow a calibration that has been written.
class WindowReadings : public PageTest {
protected:
    WindowReadings() {
        TestApp();
        // Clearing comes before the period is stored: in the other order the 200 would be lost,
        // and without the clearing a profile kept by an earlier test would still be in force.
        ForgetSettings();
        // The shortest period the poller takes: the test waits for samples, not for time.
        Kept()->setValue(QStringLiteral("readings/periodMs"), 200);
    }
    // As Open, but the window starts with the settings the test kept.
    void OpenKept(std::optional<sim::SimOptions> simulated) {
        // With nullopt a simulator that is already running stays as it is, so a test can close its
        // window and open a second one on the same modules.
        if (simulated) {
            ASSERT_NO_FATAL_FAILURE(StartSimulator(*simulated));
        }
        // Whatever a test wants the window to start with must be in the settings by now.
        window = std::make_unique<MainWindow>(boxes);
        window->start();
        window->show();
        // Lets the shown window lay itself out, since the menu helper asks the list for the
        // position of a row.
        QCoreApplication::processEvents();
    }
    // Each call makes a new object on the same INI file. A temporary writes its pending changes
    // when it is destroyed at the end of the statement, so a value set through it is on disk
    // before the window opens.
    static std::unique_ptr<QSettings> Kept() {
        return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                           QStringLiteral("velqor"), QStringLiteral("velqor"));
    }

    // Simulated modules that measure: 0 and 1 fixed true values, 2 a failed sensor.
    static sim::SimOptions Measuring() {
        // The true values are temperature, then humidity, keyed by module index. Module 2 has no
        // entry, so Served() may be asked for 0 and 1 but would throw on the lookup for 2.
        sim::SimOptions options = Modules(3);
        options.modbus = true;
        options.trueValues = {{0, {21.5, 40.0}}, {1, {-5.3, 87.2}}};
        options.sensorFaults = {{2, sim::SensorFault::Exception}};
        return options;
    }

    // Opens the list's menu over its first row.
    QMenu* ListMenu() {
        // The signal is emitted directly, so no right click has to be simulated. The point is the
        // middle of the first row in viewport coordinates, which means the list must have a row by
        // now. The result is null if no menu was opened.
        auto* list = Child<QTreeView>(*window, "deviceList");
        const QRect first = list->visualRect(list->model()->index(0, 0));
        Q_EMIT list->customContextMenuRequested(first.center());
        return list->findChild<QMenu*>("deviceListMenu");
    }
    // Finds the action by its object name, so the visible text may change freely. A failed ASSERT
    // leaves just this helper; callers wrap the call in ASSERT_NO_FATAL_FAILURE so that the test
    // stops as well.
    void Trigger(const char* action) {
        QMenu* menu = ListMenu();
        ASSERT_NE(menu, nullptr);
        auto* item = menu->findChild<QAction*>(action);
        ASSERT_NE(item, nullptr) << action;
        item->trigger();
        // Triggering the action from code does not close the menu as a click would.
        menu->close();
    }
    // Checks every listed module, which starts reading them.
    void CheckAll() {
        Child<QTreeView>(*window, "deviceList")->selectAll();
        ASSERT_NO_FATAL_FAILURE(Trigger("modbusCheckAction"));
        // The end of the check means the modules' ports are known, not that a reading has arrived:
        // cells may still be empty here, so tests go on with Shows().
        ASSERT_TRUE(WaitFor([&] { return !window->checkingRows(); }, 10s));
    }
    // Rows stand in the order the replies came in, which need not be the simulator's, so a module
    // is found by its MAC. Gives -1 if it is not listed.
    int RowOf(const Mac& mac) const {
        const DeviceListModel& model = window->deviceListModel();
        for (int row = 0; row < model.rowCount(); ++row)
            if (model.module(row)->mac == mac)
                return row;
        return -1;
    }
    // Goes from the simulator's index to the MAC, to the row, to the cell. An empty result means
    // that nothing has been read for the module yet.
    std::optional<ReadingCell> Cell(size_t module, int column) const {
        return window->deviceListModel().reading(RowOf(Module(module).mac), column);
    }
    // Waits until the module's cell shows text.
    bool Shows(size_t module, int column, const QString& text) {
        // Looks the cell up anew at each try, and an empty cell counts as not yet. Gives false
        // after 10 s, so the caller decides whether that ends the test.
        return WaitFor(
            [&] {
                const auto cell = Cell(module, column);
                return cell && cell->text == text;
            },
            10s);
    }
    // What the simulator serves for module, decoded as the default profile says.
    QString Served(size_t module, bool temperature) const {
        // Uses the calibration values the module holds at the moment of the call, so the result
        // changes once a calibration is written. The simulator must have been started with
        // Measuring(), whose true values are used here. A served count of 215 tenths becomes 21.5,
        // with the unit appended.
        const sim::SimModule m = Module(module);
        const sim::ModbusReading served =
            sim::Measured(Measuring().trueValues.at(module), m.params.tempCalib, m.params.humCalib);
        const double value =
            temperature ? served.temperatureTenths * 0.1 : served.humidityTenths * 0.1;
        return QString::fromStdString(formats::ReadingText(value)) +
               (temperature ? QStringLiteral(" °C") : QStringLiteral(" %RH"));
    }
    // True only if the file opened and took every byte. The file is closed on return, so its
    // content is complete for whoever opens it next.
    bool WriteFile(const QString& path, const std::string& text) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) &&
               file.write(text.data(), static_cast<qint64>(text.size())) ==
                   static_cast<qint64>(text.size());
    }

    // Holds the profiles, the log and the plot image the tests write; the directory is removed
    // together with the fixture.
    QTemporaryDir files;
};

TEST_F(WindowReadings, CheckedModulesShowTheirReadingsAndAFailedSensorItsReason) {
    ASSERT_NO_FATAL_FAILURE(OpenKept(Measuring()));
    Search();
    const DeviceListModel& model = window->deviceListModel();
    EXPECT_EQ(model.headerData(TEMPERATURE_COLUMN, Qt::Horizontal).toString(), "温度");
    EXPECT_EQ(model.headerData(HUMIDITY_COLUMN, Qt::Horizontal).toString(), "湿度");
    // Nothing is read before a check finds where a module listens.
    EXPECT_EQ(Cell(0, TEMPERATURE_COLUMN), std::nullopt);
    EXPECT_FALSE(window->readingWatch().polling());
    ASSERT_NO_FATAL_FAILURE(CheckAll());
    // Module 2 counts too: it does answer, though with an exception, so it is polled like the
    // others.
    EXPECT_EQ(window->readingWatch().watched(), 3u);

    for (size_t module : {0u, 1u}) {
        SCOPED_TRACE(module);
        EXPECT_TRUE(Shows(module, TEMPERATURE_COLUMN, Served(module, true)))
            << Cell(module, TEMPERATURE_COLUMN).value_or(ReadingCell{}).text.toStdString();
        EXPECT_TRUE(Shows(module, HUMIDITY_COLUMN, Served(module, false)));
        const auto cell = *Cell(module, HUMIDITY_COLUMN);
        EXPECT_TRUE(cell.current);
        EXPECT_TRUE(cell.why.startsWith("读取于 ")) << cell.why.toStdString();
        // The text a copy of the row takes is the cell's.
        EXPECT_EQ(model.text(RowOf(Module(module).mac), HUMIDITY_COLUMN), cell.text);
    }

    // The failed sensor: shown as failed, the module's answer in the tooltip, as plain text.
    ASSERT_TRUE(Shows(2, TEMPERATURE_COLUMN, "读取失败"));
    // The humidity cell is taken without a wait of its own: both columns have to fail together.
    const ReadingCell failed = *Cell(2, HUMIDITY_COLUMN);
    EXPECT_EQ(failed.text, "读取失败");
    EXPECT_FALSE(failed.current);
    EXPECT_TRUE(failed.why.startsWith("以异常 4（从站设备故障）应答")) << failed.why.toStdString();
    const QModelIndex cell = model.index(RowOf(Module(2).mac), HUMIDITY_COLUMN);
    // The accessible description must be exactly the reason, while the tooltip is checked just for
    // containing part of it.
    EXPECT_EQ(model.data(cell, Qt::AccessibleDescriptionRole).toString(), failed.why);
    EXPECT_TRUE(model.data(cell, Qt::ToolTipRole).toString().contains("（从站设备故障）"));
    // A valid foreground means the failed cell has a colour of its own and does not look like a
    // reading.
    EXPECT_TRUE(model.data(cell, Qt::ForegroundRole).isValid());

    // A new search lists the modules afresh: nothing read, nothing shown.
    Search();
    EXPECT_FALSE(window->readingWatch().polling());
    EXPECT_EQ(Cell(0, TEMPERATURE_COLUMN), std::nullopt);
}

// The three tries share one dialog, so each starts with the text and the error the one before left
// behind.
TEST_F(WindowReadings, TheProfileDialogRefusesABadFileAndKeepsTheChosenProfile) {
    ASSERT_NO_FATAL_FAILURE(OpenKept(Measuring()));
    Search();
    ASSERT_NO_FATAL_FAILURE(CheckAll());
    // The cell shows Celsius before the profile changes, so the Kelvin text further down can come
    // only from the new profile.
    ASSERT_TRUE(Shows(0, TEMPERATURE_COLUMN, Served(0, true)));

    ASSERT_NO_FATAL_FAILURE(Trigger("profileAction"));
    auto* dialog = window->findChild<ProfileDialog*>();
    ASSERT_NE(dialog, nullptr);
    auto* edit = Child<QPlainTextEdit>(*dialog, "profileEdit");
    auto* error = Child<QLabel>(*dialog, "profileErrorLabel");
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(edit->toPlainText().toStdString(),
              formats::ReadingProfileText(formats::DefaultReadingProfile()));
    EXPECT_FALSE(edit->accessibleName().isEmpty());

    // A bad file is refused with the file, the field and why; the edit keeps its text.
    formats::ReadingProfile kelvin = formats::DefaultReadingProfile();
    kelvin.name = "kelvin";
    kelvin.temperature.offset = 273.15;
    kelvin.temperature.unit = "K";
    std::string bad = formats::ReadingProfileText(kelvin);
    // Replaces the first "int16" only, seven characters with its quotes, which is the
    // temperature's type. The rest stays a good profile, so the error has a single field to name.
    bad.replace(bad.find("\"int16\""), 7, "\"int8\"");
    const QString badPath = files.filePath("bad.json");
    ASSERT_TRUE(WriteFile(badPath, bad));
    EXPECT_FALSE(dialog->openFile(badPath));
    EXPECT_FALSE(error->isHidden());
    EXPECT_TRUE(error->text().contains(badPath)) << error->text().toStdString();
    EXPECT_TRUE(error->text().contains("temperature.type")) << error->text().toStdString();
    EXPECT_TRUE(error->text().contains("int8")) << error->text().toStdString();
    EXPECT_EQ(edit->toPlainText().toStdString(),
              formats::ReadingProfileText(formats::DefaultReadingProfile()));

    // Edited into something the formats refuse: OK is refused too, the dialog stays.
    edit->setPlainText(QStringLiteral("{\"format\": 2}"));
    // Checks the text in the edit, not the file last opened. Accepting would hide the dialog, so
    // its being visible shows the refusal.
    dialog->accept();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(error->text().contains("format")) << error->text().toStdString();

    // A good file is taken: the columns decode by it, and the settings keep it.
    const QString goodPath = files.filePath("kelvin.json");
    ASSERT_TRUE(WriteFile(goodPath, formats::ReadingProfileText(kelvin)));
    // The edit still holds the refused text: opening has to replace it as well as hide the error,
    // or accept() would be refused again.
    EXPECT_TRUE(dialog->openFile(goodPath));
    EXPECT_TRUE(error->isHidden());
    dialog->accept();
    EXPECT_EQ(window->readingWatch().profile(), kelvin);
    const sim::SimModule m = Module(0);
    const sim::ModbusReading served =
        sim::Measured(Measuring().trueValues.at(0), m.params.tempCalib, m.params.humCalib);
    // The offset is added after scaling: 215 tenths would be 21.5 + 273.15 = 294.65 K.
    const QString inKelvin =
        QString::fromStdString(formats::ReadingText(served.temperatureTenths * 0.1 + 273.15)) +
        " K";
    EXPECT_TRUE(Shows(0, TEMPERATURE_COLUMN, inKelvin))
        << Cell(0, TEMPERATURE_COLUMN).value_or(ReadingCell{}).text.toStdString();
    // The kept text is parsed before it is compared, so its layout does not matter.
    EXPECT_EQ(
        formats::ParseReadingProfile(
            Kept()->value(QStringLiteral("readings/profile")).toString().toStdString(), "kept"),
        kelvin);

    // The next window reads by the kept profile.
    window.reset();
    // No simulator options and no new settings: the profile and the period can come only from what
    // was kept.
    ASSERT_NO_FATAL_FAILURE(OpenKept(std::nullopt));
    EXPECT_EQ(window->readingWatch().profile(), kelvin);
    EXPECT_EQ(window->readingWatch().period(), 200ms);
}

TEST_F(WindowReadings, TheLiveViewPlotsWithTheLimitsPausesClearsSavesAndLogs) {
    ASSERT_NO_FATAL_FAILURE(OpenKept(Measuring()));
    Search();
    // Module 0's device parameters are read: its limits are known.
    Choose(Module(0).mac);
    Click(Device<QPushButton>("readButton"));
    // The limits drawn later come from these parameters, so they must have arrived before the view
    // is examined.
    ASSERT_TRUE(WaitFor([&] { return window->chosen().deviceParamsAreChosenModules(); }, 10s));
    ASSERT_NO_FATAL_FAILURE(CheckAll());
    // Answers each save dialog with the path in saveAs, which the test sets anew before each save.
    AnsweringFileDialogs dialogs;
    window->useFileDialogs(dialogs);
    ASSERT_NO_FATAL_FAILURE(Trigger("readingsAction"));
    ReadingsView* view = window->readingsView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->windowTitle(), "实时数据");

    const QString mac0 = QString::fromStdString(MacDashedText(Module(0).mac));
    // Points into the plot's own list, so the result holds only while the plot leaves its series
    // alone; it is looked up again after each replot. Null if the module has no series.
    const auto seriesOf = [&](ReadingPlot& plot, const QString& name) -> const PlotSeries* {
        for (const PlotSeries& s : plot.series())
            if (s.name == name)
                return &s;
        return nullptr;
    };
    ASSERT_TRUE(WaitFor(
        [&] {
            const PlotSeries* s = seriesOf(view->temperaturePlot(), mac0);
            // Two points show that the polling goes on after the first sample.
            return s && s->points.size() >= 2;
        },
        10s));
    const sim::SimModule m = Module(0);
    const sim::ModbusReading served =
        sim::Measured(Measuring().trueValues.at(0), m.params.tempCalib, m.params.humCalib);
    const PlotSeries& temperature = *seriesOf(view->temperaturePlot(), mac0);
    // The true values are fixed, so every point has the same value; the tolerance only absorbs
    // floating-point rounding.
    for (const PlotPoint& p : temperature.points)
        EXPECT_NEAR(p.value, served.temperatureTenths * 0.1, 1e-9);
    // The limit is optional, and an empty one equals no value, so this also shows that it was set.
    EXPECT_EQ(temperature.upper, m.params.tempUpper);
    EXPECT_EQ(temperature.lower, m.params.tempLower);
    EXPECT_EQ(temperature.hysteresis, m.params.tempHyst);
    const PlotSeries* humidity = seriesOf(view->humidityPlot(), mac0);
    ASSERT_NE(humidity, nullptr);
    EXPECT_EQ(humidity->upper, m.params.humUpper);
    // A module whose parameters were not read has no limits drawn.
    const PlotSeries* other =
        seriesOf(view->temperaturePlot(), QString::fromStdString(MacDashedText(Module(1).mac)));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->upper, std::nullopt);

    // The log: every sample, paused or not.
    const QString log = files.filePath("readings.csv");
    dialogs.saveAs = log;
    Click(Child<QPushButton>(*view, "logCsvButton"));
    ASSERT_TRUE(view->logging());
    Click(Child<QPushButton>(*view, "pauseButton"));
    // Redraws after the pause has begun, so that the count taken next is the paused one.
    view->replot();
    const size_t paused = seriesOf(view->temperaturePlot(), mac0)->points.size();
    // Reads the file while the view is still writing to it, so rows have to reach the disk as they
    // come. Counts line ends, so a row written halfway does not count.
    const auto lines = [&] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
    };
    // Three modules a period: two periods' samples come while paused.
    ASSERT_TRUE(WaitFor([&] { return lines() >= 4 + 6; }, 10s)) << lines();
    // Asks for a redraw with new samples waiting: an unchanged count then comes from the pause and
    // not from a redraw that never happened.
    view->replot();
    EXPECT_EQ(seriesOf(view->temperaturePlot(), mac0)->points.size(), paused);
    // The same button ends the log; the file is read as a whole after that.
    Click(Child<QPushButton>(*view, "logCsvButton"));
    EXPECT_FALSE(view->logging());
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains("# temperature: holding register 0")) << text.toStdString();
    EXPECT_TRUE(text.contains(mac0 + ",192.168.0.101,1,")) << text.toStdString();
    // Module 2 has no value to give, yet its failed reads are logged as well.
    EXPECT_TRUE(text.contains(",exception")) << text.toStdString();

    // The plots as PNG.
    const QString png = files.filePath("plot.png");
    dialogs.saveAs = png;
    Click(Child<QPushButton>(*view, "savePngButton"));
    // The image is null if the file is missing or cannot be decoded, so this one check covers
    // both.
    EXPECT_FALSE(QImage(png).isNull());

    Click(Child<QPushButton>(*view, "clearButton"));
    // Clearing drops the series themselves, not just their points.
    EXPECT_TRUE(view->temperaturePlot().series().empty());
}

// Adds the path to the calibration dialog on the same measuring modules. OpenAssistant() must
// succeed first, as the other helpers here work on the dialog it finds.
class WindowCalibration : public WindowReadings {
protected:
    // Chooses the module, reads both its parts and opens the assistant.
    void OpenAssistant(size_t module) {
        // No Modbus check is run on the list, so the assistant has to manage without the list's
        // polling.
        ASSERT_NO_FATAL_FAILURE(OpenKept(Measuring()));
        Search();
        Choose(Module(module).mac);
        Click(Device<QPushButton>("readButton"));
        // The new calibration is worked out from the old one, so the parameters at hand must be
        // the chosen module's before the assistant opens.
        ASSERT_TRUE(WaitFor(
            [&] {
                return window->chosen().deviceParamsAreChosenModules() &&
                       window->chosen().netRecordIsChosenModules();
            },
            10s));
        auto* calibrate = Device<QPushButton>("calibrateButton");
        ASSERT_NE(calibrate, nullptr);
        EXPECT_EQ(calibrate->text(), "校准...");
        Click(calibrate);
        dialog = window->devicePage()->findChild<CalibrationDialog*>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(In<QSpinBox>("samplesSpin")->value(), 10);
        EXPECT_EQ(In<QLineEdit>("tempToleranceEdit")->text(), "0.2");
        EXPECT_EQ(In<QLineEdit>("humToleranceEdit")->text(), "1");
    }
    // A function that returns a value cannot use ASSERT, so a missing widget is reported by name
    // with EXPECT and comes back as null.
    template <typename T> T* In(const char* name) {
        T* w = Child<T>(*dialog, name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString Text(const char* label) { return In<QLabel>(label)->text(); }
    void ReadSamples(int count) {
        In<QSpinBox>("samplesSpin")->setValue(count);
        Click(In<QPushButton>("readSamplesButton"));
        // The end of the sampling says nothing of its success: a failed sensor ends it too, and
        // the labels tell which it was.
        ASSERT_TRUE(WaitFor([&] { return !dialog->busy(); }, 10s));
    }

    // Null until OpenAssistant() has run. The dialog is a child of the device page and is not
    // owned here.
    CalibrationDialog* dialog = nullptr;
};

TEST_F(WindowCalibration, BringsTheReadingToTheReferenceAndSaysItAgrees) {
    ASSERT_NO_FATAL_FAILURE(OpenAssistant(0));
    // A copy from before the write: the expected values need the old calibration, which the module
    // no longer has afterwards.
    const sim::SimModule before = Module(0);
    ASSERT_NO_FATAL_FAILURE(ReadSamples(3));
    // The simulator's true values are fixed: no spread.
    EXPECT_EQ(Text("sampleStatsLabel"),
              QStringLiteral(
                  "温度：平均 %1，波动 0 °C（3 个样本）\n湿度：平均 %2，波动 0 %RH（3 个样本）")
                  .arg(Served(0, true), Served(0, false)));
    // There are samples but no reference values yet, so there is nothing to write.
    EXPECT_FALSE(In<QPushButton>("writeCalibrationButton")->isEnabled());

    Type(In<QLineEdit>("tempReferenceEdit"), "23");
    Type(In<QLineEdit>("humReferenceEdit"), "45.5");
    const sim::ModbusReading served = sim::Measured(
        Measuring().trueValues.at(0), before.params.tempCalib, before.params.humCalib);
    // The served reading already contains the old calibration, so the old value goes into the sum
    // along with the reference and the reading. Kept as float, because the module's stored value
    // is compared with it exactly.
    const float temp =
        ops::NewCalibration(before.params.tempCalib, 23.0, served.temperatureTenths * 0.1);
    const float hum =
        ops::NewCalibration(before.params.humCalib, 45.5, served.humidityTenths * 0.1);
    const auto shown = [](double value) {
        return QString::fromStdString(formats::ReadingText(value));
    };
    EXPECT_EQ(Text("calibrationValuesLabel"),
              QStringLiteral("温度校准值：%1 → %2\n湿度校准值：%3 → %4")
                  .arg(shown(before.params.tempCalib), shown(temp), shown(before.params.humCalib),
                       shown(hum)));
    ASSERT_TRUE(In<QPushButton>("writeCalibrationButton")->isEnabled());
    Click(In<QPushButton>("writeCalibrationButton"));
    // A longer wait, as the write, the read-back and new readings all come before the result. If
    // it never appears, the general result label is printed to tell why.
    ASSERT_TRUE(WaitFor([&] { return !Text("tempResultLabel").isEmpty(); }, 20s))
        << Text("calibrationResultLabel").toStdString();

    // Written and read back; the module now reads the reference.
    EXPECT_EQ(Module(0).params.tempCalib, temp);
    EXPECT_EQ(Module(0).params.humCalib, hum);
    // The window's own copy and the page's edit must follow the module, or a later write from the
    // page would bring the old calibration back.
    EXPECT_EQ(window->chosen().deviceParamStore.tempCalib, temp);
    EXPECT_EQ(Device<QLineEdit>("tempCalibrationEdit")->text(), shown(temp));
    // The simulated true temperature is still 21.5, so the calibration alone brought the reading
    // to 23.
    EXPECT_TRUE(Text("tempResultLabel").startsWith("温度：现为 23 °C"))
        << Text("tempResultLabel").toStdString();
    EXPECT_TRUE(Text("tempResultLabel").endsWith("在 0.2 °C 以内：一致"))
        << Text("tempResultLabel").toStdString();
    EXPECT_TRUE(Text("humResultLabel").startsWith("湿度：现为 45.5 %RH"))
        << Text("humResultLabel").toStdString();
    EXPECT_TRUE(Text("humResultLabel").endsWith("在 1 %RH 以内：一致"));
    // The log starts with this line, so the lines of the earlier read are gone.
    EXPECT_TRUE(window->infoLog().text().starts_with("写入校准值... \r\n"))
        << window->infoLog().text();
}

TEST_F(WindowCalibration, AFailedSensorGivesNoReadingsAndNothingIsWritten) {
    ASSERT_NO_FATAL_FAILURE(OpenAssistant(2));
    const sim::SimModule before = Module(2);
    ASSERT_NO_FATAL_FAILURE(ReadSamples(2));
    EXPECT_TRUE(
        Text("calibrationResultLabel")
            .startsWith("只读到 0 个有效读数（需要 2 个），最后一次：以异常 4（从站设备故障）应答"))
        << Text("calibrationResultLabel").toStdString();
    // With a reference typed, the lack of valid readings is what keeps the button disabled.
    Type(In<QLineEdit>("tempReferenceEdit"), "23");
    EXPECT_FALSE(In<QPushButton>("writeCalibrationButton")->isEnabled());
    EXPECT_EQ(Module(2).params, before.params);
}

} // namespace
} // namespace velqor::apptest
