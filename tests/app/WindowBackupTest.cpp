// Backup and restore from the window, in the files velqorctl writes: a backup
// made by the window is byte for byte what velqorctl writes and restores with
// velqorctl, and velqorctl's backup restores through the window. velqorctl is
// the binary of this build, run in the test's network namespace.

#include "PageTestSupport.h"

#include "ModuleFiles.h"

#include "CommandTable.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace velqor::apptest {
namespace {

using namespace std::string_literals;

// Moves module values between simulated modules, the window and JSON files, and holds the result
// against the velqorctl binary run as a child process. The WindowBackup fixture opens the window
// on three modules, replaces the file dialogs with prepared answers and searches, so a test only
// has to choose a module, set the answers and click. Backups are checked by comparing file bytes
// with velqorctl's output, restores by comparing the simulated modules' state. Where nothing may
// be sent, a PortListener opened just before the step shows that no request went out.
struct CtlRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Blocks until the program ends, without running the test's event loop, so the modules it talks to
// have to answer independently of that loop. If it does not start, or runs longer than 30 seconds,
// the result keeps exit code -1 and empty texts, which fails a check for 0.
CtlRun Velqorctl(const QStringList& arguments) {
    QProcess ctl;
    ctl.start(QStringLiteral(VELQORCTL_PATH), arguments);
    CtlRun run;
    if (!ctl.waitForFinished(30000))
        return run;
    // Qt's exit code means something only after a normal exit, so a crash is mapped to -1 as well.
    run.exitCode = ctl.exitStatus() == QProcess::NormalExit ? ctl.exitCode() : -1;
    run.out = ctl.readAllStandardOutput().toStdString();
    run.err = ctl.readAllStandardError().toStdString();
    return run;
}

// Binary mode keeps line endings as they are, which a byte comparison needs. A file that cannot be
// opened gives an empty text, so it does not match a real output.
std::string FileText(const QString& path) {
    std::ifstream file(path.toStdString(), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The form velqorctl is given on its command line, for example 02-00-00-00-00-02.
QString Dashed(const Mac& mac) {
    return QString::fromStdString(MacDashedText(mac));
}

class WindowBackup : public PageTest {
protected:
    // An assertion inside a helper ends only that helper; the NO_FATAL_FAILURE wrapper carries the
    // stop up to here, so the lines below do not use a window that failed to open.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        ASSERT_NO_FATAL_FAILURE(Open(Modules(3)));
        window->useFileDialogs(files);
        Search();
    }

    // Each test gets a fresh folder, deleted with its files when the fixture goes.
    QTemporaryDir folder;
    AnsweringFileDialogs files;
};

TEST_F(WindowBackup, TheWindowsBackupIsWhatVelqorctlWritesAndRestoresInVelqorctl) {
    // Indexes start at 0 while the MACs end in 01 to 03, so Module(1) is the one ending in 02 and
    // Module(2) the one ending in 03.
    const Mac source = Module(1).mac;
    const Mac replacement = Module(2).mac;
    ASSERT_NO_FATAL_FAILURE(Choose(source));
    // Set before the click, because the folder dialog is answered while the click is handled.
    files.folderName = folder.path();
    Click(Child<QPushButton>(*window, "backupButton"));
    const QString netFile = ModuleFiles::NetFileName(folder.path(), source);
    const QString deviceFile = ModuleFiles::DeviceFileName(folder.path(), source);
    // The log names both files once they are saved, so they are not opened before this line has
    // appeared.
    ASSERT_TRUE(LogReads("备份参数...\r\n已备份到 " + netFile.toStdString() + " 和 " +
                         deviceFile.toStdString() + "\r\n"));
    // The expected path comes from ModuleFiles too, so this literal pins down the actual name.
    EXPECT_TRUE(netFile.endsWith("/02-00-00-00-00-02-net.json"));

    const CtlRun net = Velqorctl({"net", "get", Dashed(source), "--json"});
    ASSERT_EQ(net.exitCode, 0) << net.err;
    EXPECT_EQ(FileText(netFile), net.out);
    const CtlRun device = Velqorctl({"device", "get", Dashed(source), "--json"});
    ASSERT_EQ(device.exitCode, 0) << device.err;
    EXPECT_EQ(FileText(deviceFile), device.out);

    // velqorctl puts them onto the replacement, which then holds every byte.
    for (const auto& [what, file] : {std::pair{"net", netFile}, std::pair{"device", deviceFile}}) {
        const CtlRun set = Velqorctl({what, "set", Dashed(replacement), "--from", file});
        EXPECT_EQ(set.exitCode, 0) << set.err;
    }
    EXPECT_EQ(Module(2).record, Module(1).record);
    EXPECT_EQ(Module(2).params, Module(1).params);

    // A second backup into the same folder asks first; answered no, nothing is read.
    boxes.answer = false;
    // Opened only now, so the traffic of the first backup and of velqorctl is not counted against
    // the second.
    PortListener wire;
    ASSERT_TRUE(wire.ok());
    Click(Child<QPushButton>(*window, "backupButton"));
    EXPECT_EQ(boxes.questions.size(), 1u);
    EXPECT_TRUE(Requests(wire).empty());
}

TEST_F(WindowBackup, VelqorctlsBackupRestoresOntoAReplacementThroughThePages) {
    const Mac source = Module(0).mac;
    // The names carry no MAC, so the source address in the log below has to come from the files'
    // content.
    const QString netFile = folder.filePath("first-net.json");
    const QString deviceFile = folder.filePath("first-device.json");
    ASSERT_EQ(Velqorctl({"net", "get", Dashed(source), "--json", "--output", netFile}).exitCode, 0);
    ASSERT_EQ(
        Velqorctl({"device", "get", Dashed(source), "--json", "--output", deviceFile}).exitCode, 0);

    ASSERT_NO_FATAL_FAILURE(Choose(Module(2).mac));
    // Both files are picked in one dialog; each is reported on its own line and goes to its own
    // page.
    files.open = {netFile, deviceFile};
    Click(Child<QPushButton>(*window, "restoreButton"));
    ASSERT_TRUE(LogReads("载入参数文件...\r\n"
                         "first-net.json 读自 02-00-00-00-00-01，将载入到 02-00-00-00-00-03\r\n"
                         "first-device.json 读自 02-00-00-00-00-01，将载入到 02-00-00-00-00-03\r\n"
                         "已载入到\"网络参数\"页：点击\"参数配置\"写入设备\r\n"
                         "已载入到\"设备参数\"页：点击\"配置设备参数\"写入设备\r\n"));
    // The address of the first module. The chosen third one has .103, so this value can only have
    // come from the file.
    EXPECT_EQ(Net<QLineEdit>("staticIpEdit")->text(), "192.168.0.101");

    // Nothing is written until asked; the first module still has the address.
    EXPECT_EQ(Module(2), sim::DefaultModule(2));
    boxes.answer = true;
    Click(Net<QPushButton>("configureButton"));
    EXPECT_EQ(boxes.questions.size(), 1u);
    ASSERT_TRUE(LogReads("设置参数... \r\n下载网络参数成功！\r\n"));
    // The restore filled two pages, and each is written by its own button; the device page has to
    // be showing before its button is clicked.
    ShowTab(1);
    Click(Device<QPushButton>("writeButton"));
    ASSERT_TRUE(LogReads("设置参数... \r\n下载设备参数成功！\r\n"));
    EXPECT_EQ(Module(2).record, Module(0).record);
    EXPECT_EQ(Module(2).params, Module(0).params);
}

TEST_F(WindowBackup, AFileThatCannotBeLoadedIsNamedAndNothingIsRead) {
    ASSERT_NO_FATAL_FAILURE(Choose(Module(0).mac));
    // Opened after the module was chosen, so the reads that choosing causes are not recorded. It
    // stays open through all the cases.
    PortListener wire;
    ASSERT_TRUE(wire.ok());
    struct Case {
        const char* text;
        std::string line;
    };
    // An octet of 300 is above 255 and "warm" is not a number, so both messages name the field;
    // text that is not JSON has no field to name.
    const Case cases[] = {
        {R"({"format": 1, "staticIp": "192.168.0.300"})", "文件不能载入：bad.json: staticIp"},
        {R"({"format": 1, "tempUpper": "warm"})", "文件不能载入：bad.json: tempUpper"},
        {"not json", "文件不能载入：bad.json"},
        // A zero byte in the quoted value does not end the message.
        {R"({"staticIp": "1.2.3.4\u0000 tail"})",
         "文件不能载入：bad.json: staticIp: '1.2.3.4\0 tail' is not"s},
    };
    for (const Case& c : cases) {
        const QString path = folder.filePath("bad.json");
        // The temporary stream closes at the end of the statement, so the content is on disk
        // before the window reads it.
        std::ofstream(path.toStdString(), std::ios::binary | std::ios::trunc) << c.text;
        files.open = {path};
        Click(Child<QPushButton>(*window, "restoreButton"));
        const std::string log = window->infoLog().text();
        EXPECT_TRUE(log.starts_with("载入参数文件...\r\n" + c.line)) << log;
        EXPECT_TRUE(Requests(wire).empty()) << c.text;
    }
    // Beyond velqorctl's cap (a sparse file, cheap to make): refused with its
    // message, and not read whole.
    const QString big = folder.filePath("big.json");
    std::ofstream(big.toStdString(), std::ios::binary) << "{";
    // 256 << 20 is 268435456 bytes; one more makes the smallest size that is refused.
    std::filesystem::resize_file(big.toStdString(), (std::uintmax_t{256} << 20) + 1);
    files.open = {big};
    Click(Child<QPushButton>(*window, "restoreButton"));
    EXPECT_TRUE(window->infoLog().text().starts_with(
        "载入参数文件...\r\n文件不能载入：'big.json' is larger than 256 MiB"))
        << window->infoLog().text();
    EXPECT_TRUE(Requests(wire).empty());
    // A cancelled dialog says nothing and reads nothing.
    files.open.clear();
    // Cleared by hand, since otherwise the refusal above would still be there and an untouched log
    // could not be told from a written one.
    window->infoLog().clear();
    Click(Child<QPushButton>(*window, "restoreButton"));
    EXPECT_EQ(window->infoLog().text(), "");
}

TEST(WindowBackupAlone, WithoutAChosenModuleNothingIsAskedForAndNothingSent) {
    RecordingBoxes boxes;
    auto window = OpenWindow(boxes);
    AnsweringFileDialogs files;
    window->useFileDialogs(files);
    for (const char* button : {"backupButton", "restoreButton"}) {
        QTest::mouseClick(Child<QPushButton>(*window, button), Qt::LeftButton);
        EXPECT_EQ(window->infoLog().text(), "请先在设备列表中双击选择设备\r\n") << button;
    }
    // No caption was recorded, so the refusal came before a dialog was opened.
    EXPECT_TRUE(files.captions.empty());
}

TEST_F(WindowBackup, TheListsMenuBacksUpEverySelectedModuleIntoOneFolder) {
    files.folderName = folder.path();
    auto* list = Child<QTreeView>(*window, "deviceList");
    list->selectAll();
    const QPoint at = list->visualRect(list->model()->index(0, 0)).center();
    // The event carries the position twice, in the viewport's coordinates and on the screen.
    // sendEvent delivers it at once, so the menu can be looked up right after.
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(list->viewport(), &click);
    auto* menu = window->findChild<QMenu*>("deviceListMenu");
    ASSERT_NE(menu, nullptr);
    auto* action = menu->findChild<QAction*>("backupRowsAction");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), "备份...");
    action->trigger();
    // Triggering an action from code does not close its menu, so that is done here.
    menu->close();
    // The closing line comes after the last module, so the files are complete when the loop below
    // compares them.
    ASSERT_TRUE(WaitFor(
        [&] { return InfoAreaText(*window).contains("备份结束：完成 3 个，失败 0 个"); }, 10s));
    EXPECT_FALSE(Child<QProgressBar>(*window, "runProgressBar")->isVisible());
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Mac mac = Module(i).mac;
        const CtlRun net = Velqorctl({"net", "get", Dashed(mac), "--json"});
        ASSERT_EQ(net.exitCode, 0) << net.err;
        EXPECT_EQ(FileText(ModuleFiles::NetFileName(folder.path(), mac)), net.out);
        const CtlRun device = Velqorctl({"device", "get", Dashed(mac), "--json"});
        ASSERT_EQ(device.exitCode, 0) << device.err;
        EXPECT_EQ(FileText(ModuleFiles::DeviceFileName(folder.path(), mac)), device.out);
    }
}

} // namespace
} // namespace velqor::apptest
