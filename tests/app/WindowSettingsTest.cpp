// What the window keeps between runs, and a settings file it cannot read.

#include "AppTestSupport.h"

#include "DeviceListModel.h"
#include "UiLanguage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QSettings>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace velqor::apptest {
namespace {

// A second run: the window as main builds it, the settings left as they are.
std::unique_ptr<MainWindow> OpenAgain(MessageBoxes& boxes) {
    auto window = std::make_unique<MainWindow>(boxes);
    window->start();
    window->show();
    QCoreApplication::processEvents();
    return window;
}

void CloseWithCtrlQ(MainWindow& window) {
    window.activateWindow();
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    ASSERT_FALSE(window.isVisible());
}

TEST(WindowSettings, SizeSplittersAndSortAreThereAtTheNextStart) {
    RecordingBoxes boxes;
    auto first = OpenWindow(boxes);
    const QSize size = first->size() + QSize(120, 80);
    first->resize(size);
    auto* splitter = Child<QSplitter>(*first, "mainSplitter");
    const QList<int> sizes{splitter->sizes()[0] - 60, splitter->sizes()[1] + 60};
    splitter->setSizes(sizes);
    auto* list = Child<QTreeView>(*first, "deviceList");
    list->header()->setSortIndicator(MAC_COLUMN, Qt::DescendingOrder);
    QCoreApplication::processEvents();
    ASSERT_NO_FATAL_FAILURE(CloseWithCtrlQ(*first));
    first.reset();

    auto second = OpenAgain(boxes);
    EXPECT_EQ(second->size(), size);
    EXPECT_EQ(Child<QSplitter>(*second, "mainSplitter")->sizes(), sizes);
    const QHeaderView* header = Child<QTreeView>(*second, "deviceList")->header();
    EXPECT_EQ(header->sortIndicatorSection(), MAC_COLUMN);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
}

TEST(WindowSettings, TheLanguageGivenWithLangIsKept) {
    TestApp();
    ForgetSettings();
    EXPECT_EQ(RememberedUiLanguage(), std::nullopt);
    RememberUiLanguage(UiLanguage::English);
    EXPECT_EQ(RememberedUiLanguage(), UiLanguage::English);
    RememberUiLanguage(UiLanguage::Chinese);
    EXPECT_EQ(RememberedUiLanguage(), UiLanguage::Chinese);
}

// A file the settings cannot parse is ignored for the run and left as it is,
// with one line on stderr; the window opens as it does the first time. (The
// rest of this process runs without settings: keep this case last.)
TEST(WindowSettings, ACorruptFileIsIgnoredAndLeftAsItIs) {
    RecordingBoxes boxes;
    const QSize firstSize = OpenWindow(boxes)->size();

    // A folder this process has not read settings from: a new run reads the
    // file afresh, and so does this test.
    const QString usual = QFileInfo(SettingsFile()).dir().absolutePath() + "/..";
    QTemporaryDir fresh;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, fresh.path());
    // Its name by hand: Qt keeps what a reader saw, and the window must be the first.
    const QString path = fresh.path() + "/velqor/velqor.ini";
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray corrupt = "[window\ngeometry=@ByteArray(\x01\x02\nlanguage=en\n";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(corrupt);
    file.close();

    testing::internal::CaptureStderr();
    auto window = OpenAgain(boxes);
    EXPECT_EQ(window->size(), firstSize);
    EXPECT_EQ(RememberedUiLanguage(), std::nullopt);
    window->resize(firstSize + QSize(50, 50));
    ASSERT_NO_FATAL_FAILURE(CloseWithCtrlQ(*window));
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string line =
        "velqor: the settings file " + path.toStdString() + " cannot be read; it is ignored\n";
    const size_t at = said.find(line);
    EXPECT_NE(at, std::string::npos) << said;
    EXPECT_EQ(said.find(line, at + 1), std::string::npos) << said; // once

    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), corrupt);
    file.close();
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, usual);
}

} // namespace
} // namespace velqor::apptest
