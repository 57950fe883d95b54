// The window's language: chosen from --lang or the user's locale, the English
// translation built in, and every text of both languages fitting its control.

#include "AppTestSupport.h"

#include "DialogFont.h"
#include "FontSets.h"
#include "InstructionText.h"
#include "UiLanguage.h"

#include "DevicePage.h"
#include "Discovery.h"
#include "ModuleSide.h"
#include "NetworkPage.h"
#include "Text936.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTranslator>
#include <QTreeView>

#include <gtest/gtest.h>

#include <optional>

namespace velqor::apptest {
namespace {

// Turns lists of preferred languages into one of the window's two languages, then opens real
// windows in both and checks their fonts, texts and widths. The WindowIn fixture puts two
// translators into the shared application before it opens a window, and takes them out again so
// that one test's language does not reach the next. Its parameter is the language: the width test
// runs with both, the test of fixed English strings with English. The plain tests of the Chinese
// window do the same installing and removing by hand, since the application outlives them.
TEST(UiLanguage, EnglishLocalesGetEnglishAndEveryOtherLocaleChinese) {
    struct Case {
        QStringList preferred;
        UiLanguage language;
    };
    // The list is walked from the front until a language the window speaks turns up: de-DE and de
    // are passed over and en gives English, while zh-Hans-CN ends the walk before en-US is
    // reached. A code has to match as a whole, so "eng" does not count as "en". With no match, or
    // an empty list, the answer is Chinese.
    const Case cases[] = {
        {QLocale(QStringLiteral("en_US")).uiLanguages(), UiLanguage::English},
        {QLocale(QStringLiteral("en_GB")).uiLanguages(), UiLanguage::English},
        {QLocale(QStringLiteral("zh_CN")).uiLanguages(), UiLanguage::Chinese},
        {QLocale(QStringLiteral("zh_TW")).uiLanguages(), UiLanguage::Chinese},
        {QLocale(QStringLiteral("C")).uiLanguages(), UiLanguage::Chinese},
        {QLocale(QStringLiteral("POSIX")).uiLanguages(), UiLanguage::Chinese},
        {{}, UiLanguage::Chinese},
        // The first language the window speaks decides (LANGUAGE=de:en).
        {{"de-DE", "de", "en"}, UiLanguage::English},
        {{"fr-FR", "fr"}, UiLanguage::Chinese},
        {{"zh-Hans-CN", "en-US"}, UiLanguage::Chinese},
        {{"eng", "english"}, UiLanguage::Chinese},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UiLanguageFor(c.preferred), c.language) << c.preferred.join(',').toStdString();

    // Unlike the locale lookup, parsing has no fallback: the accepted spellings are exactly "zh"
    // and "en", and a different case, a region suffix or an empty text gives nullopt, so the
    // caller can tell a bad value from a chosen language.
    EXPECT_EQ(ParseUiLanguage(u"zh"), UiLanguage::Chinese);
    EXPECT_EQ(ParseUiLanguage(u"en"), UiLanguage::English);
    for (const char16_t* bad : {u"", u"EN", u"de", u"english", u"zh_CN"})
        EXPECT_EQ(ParseUiLanguage(bad), std::nullopt);
}

// A window opened with the language's translations installed, removed again after.
class WindowIn : public ::testing::TestWithParam<UiLanguage> {
protected:
    // The order matters: the application has to exist before fonts are looked at or translators
    // installed, and a translated text is looked up at the moment it is asked for, so the
    // translators go in before the window is built. A skip or a failed assertion returns from here
    // with the window still null.
    void SetUp() override {
        TestApp();
        if (const auto missing = FontSetMissing())
            GTEST_SKIP() << *missing;
        ASSERT_TRUE(InstallUiLanguage(TestApp(), GetParam(), m_window, m_qt));
        window = OpenWindow(boxes);
    }
    // Also runs after a skipped or failed SetUp; resetting a null window and removing a translator
    // that was not installed do no harm. The window goes first because removing a translator sends
    // a language change to the application while its widgets still live.
    void TearDown() override {
        window.reset();
        QCoreApplication::removeTranslator(&m_window);
        QCoreApplication::removeTranslator(&m_qt);
    }

    // Members are destroyed in reverse order, so the boxes handed to the window outlive it. The
    // translators below would go before the window, which is why TearDown resets it explicitly.
    RecordingBoxes boxes;
    std::unique_ptr<MainWindow> window;

private:
    // The application keeps just a pointer to an installed translator and does not own it, so both
    // have to live as long as they are installed.
    QTranslator m_window;
    QTranslator m_qt;
};

TEST(DialogFont, IsTheDefaultFontWhereItHasChineseElseAChineseFamilyByName) {
    // The size is set explicitly so that the loop can check that it survives a change of family.
    QFont platform(QStringLiteral("Sans Serif"), 10);
    struct Case {
        QString resolved;
        QStringList chinese;
        QString family; // empty: the platform's font as it is
    };
    // The first column is the family the platform font resolves to, the second the families with
    // Chinese glyphs. In the first case the resolved family is in that list, though not at its
    // head, so the platform font stays. The paired cases swap the order of the list to show that
    // the result does not depend on it.
    const Case cases[] = {
        {"Noto Sans CJK SC", {"Droid Sans Fallback", "Noto Sans CJK SC"}, ""},
        {"DejaVu Sans", {"Droid Sans Fallback"}, "Droid Sans Fallback"},
        // A known UI family first, whatever order the machine lists them in.
        {"DejaVu Sans", {"Droid Sans Fallback", "WenQuanYi Micro Hei"}, "WenQuanYi Micro Hei"},
        {"DejaVu Sans", {"WenQuanYi Micro Hei", "Droid Sans Fallback"}, "WenQuanYi Micro Hei"},
        // None known: the first by name.
        {"DejaVu Sans", {"Zeta Hei", "Alpha Song"}, "Alpha Song"},
        {"DejaVu Sans", {"Alpha Song", "Zeta Hei"}, "Alpha Song"},
        // Nothing has the glyphs: nothing better to choose.
        {"DejaVu Sans", {}, ""},
    };
    for (const Case& c : cases) {
        const QFont font = ChooseDialogFont(platform, c.resolved, c.chinese);
        EXPECT_EQ(font.pointSize(), 10) << c.resolved.toStdString();
        EXPECT_EQ(font.families(), c.family.isEmpty() ? platform.families() : QStringList{c.family})
            << c.chinese.join(',').toStdString();
    }
}

// Compares the advance width of each text, in its widget's own font, with the width the layout
// gave that widget. A translation that grows too long fails here with the widget's name and the
// text.
TEST_P(WindowIn, EveryTextFitsItsControl) {
    // Under a chosen font set the window really uses that set.
    if (const std::string family = FontSetFamily(); !family.empty()) {
        // QFontInfo reports the font really in use, not the one requested, so a silent
        // substitution shows up. A prefix is enough, as the family may carry a suffix after the
        // set's name.
        EXPECT_TRUE(QFontInfo(window->font()).family().startsWith(QString::fromStdString(family)))
            << QFontInfo(window->font()).family().toStdString();
    }
    // Room a style leaves around a button's text and beside a group box's title.
    constexpr int BUTTON_MARGIN = 8;
    constexpr int TITLE_MARGIN = 12;
    // A page is laid out once it shows: show both.
    auto* pages = Child<QTabWidget>(*window, "pageTabs");
    // Ends on page 0, the first tab. Events are processed after each switch so that the layout has
    // run before widths are read.
    for (int page : {1, 0}) {
        pages->setCurrentIndex(page);
        QCoreApplication::processEvents();
    }
    // Counts the widgets compared, since a search that found no children would otherwise pass
    // without a single comparison.
    int checked = 0;
    {
        QWidget* root = window.get();
        for (auto* label : root->findChildren<QLabel*>()) {
            // An empty label would fit anywhere; skipping it keeps it from raising the count.
            if (label->objectName() == "moduleHeader" || label->wordWrap() ||
                label->text().isEmpty())
                continue; // the header elides a module's own texts; wrapping labels wrap
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()),
                      label->contentsRect().width())
                << label->objectName().toStdString() << ": " << label->text().toStdString();
            ++checked;
        }
        for (auto* button : root->findChildren<QPushButton*>()) {
            EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + BUTTON_MARGIN,
                      button->width())
                << button->objectName().toStdString() << ": " << button->text().toStdString();
            ++checked;
        }
        for (auto* combo : root->findChildren<QComboBox*>()) {
            // The style needs the combo's rectangle and state to work out the edit field, which is
            // narrower than the widget because the arrow takes part of it.
            QStyleOptionComboBox option;
            option.initFrom(combo);
            const int room = combo->style()
                                 ->subControlRect(QStyle::CC_ComboBox, &option,
                                                  QStyle::SC_ComboBoxEditField, combo)
                                 .width();
            // Every entry is measured, not just the current one, because the user may pick any of
            // them. The combo still counts once, whatever the number of its entries.
            for (int i = 0; i < combo->count(); ++i)
                EXPECT_LE(combo->fontMetrics().horizontalAdvance(combo->itemText(i)), room)
                    << combo->objectName().toStdString() << ": "
                    << combo->itemText(i).toStdString();
            ++checked;
        }
        for (auto* group : root->findChildren<QGroupBox*>()) {
            EXPECT_LE(group->fontMetrics().horizontalAdvance(group->title()) + TITLE_MARGIN,
                      group->width())
                << group->objectName().toStdString() << ": " << group->title().toStdString();
            ++checked;
        }
    }
    // This is the object name Qt itself gives the tab bar inside a QTabWidget. The assertion stops
    // the test before the loop would use a null pointer.
    auto* tabs = Child<QTabBar>(*window, "qt_tabwidget_tabbar");
    ASSERT_NE(tabs, nullptr);
    for (int t = 0; t < tabs->count(); ++t)
        EXPECT_LE(tabs->fontMetrics().horizontalAdvance(tabs->tabText(t)),
                  tabs->tabRect(t).width());
    // Labels and buttons of the window and both pages were all looked at.
    EXPECT_GT(checked, 50);
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, WindowIn,
                         ::testing::Values(UiLanguage::Chinese, UiLanguage::English),
                         [](const auto& info) {
                             // Becomes the suffix of the test's name in place of an index, so it
                             // may hold only letters, digits and underscores.
                             return info.param == UiLanguage::English ? "English" : "Chinese";
                         });

using EnglishWindow = WindowIn;

// The alias above gives these tests a suite name of their own, so they can be instantiated without
// the Chinese parameter, under which the fixed English strings would fail.
TEST_P(EnglishWindow, ShowsTheEnglishTextsAndKeepsModuleData) {
    EXPECT_EQ(Child<QPushButton>(*window, "searchButton")->text(), "Search");
    EXPECT_EQ(Child<QPushButton>(*window, "diagnoseButton")->text(), "Diagnose...");
    EXPECT_EQ(Child<QPushButton>(*window->networkPage(), "configureButton")->text(), "Configure");
    EXPECT_EQ(Child<QPushButton>(*window->devicePage(), "writeButton")->text(), "Write values");
    auto* tabs = Child<QTabBar>(*window, "qt_tabwidget_tabbar");
    EXPECT_EQ(tabs->tabText(0), "Network");
    EXPECT_EQ(tabs->tabText(1), "Device");
    EXPECT_EQ(window->deviceListModel().headerData(1, Qt::Horizontal).toString(), "Name");
    EXPECT_EQ(Child<QLabel>(*window, "moduleHeader")->text(),
              "Module: none chosen (double-click a module in the list)");
    EXPECT_TRUE(window->infoLog().text().starts_with("Click \"Search\" to find the modules."));

    // A module's button with none chosen says so in English.
    QTest::mouseClick(Child<QPushButton>(*window->devicePage(), "readButton"), Qt::LeftButton);
    // The log held the instructions a moment ago, so an exact match also shows that a button press
    // replaces the earlier text instead of adding to it.
    EXPECT_EQ(window->infoLog().text(),
              "First choose a module: double-click it in the module list\r\n");

    // The lines are English; the module's name stays as it sent it.
    QTest::mouseClick(Child<QPushButton>(*window, "searchButton"), Qt::LeftButton);
    EXPECT_EQ(window->infoLog().text(), "Searching...\r\n");
    // Plays the part of a module answering the search. The name travels as code page 936 bytes and
    // has to come back as the same characters in the list.
    ASSERT_TRUE(SendToWindow(EncodeSearchReply(Ipv4(192, 168, 0, 9), CHOSEN, 0x0102,
                                               EncodeCp936("温湿度模块").value())));
    // The reply arrives through the event loop, so the row is waited for.
    ASSERT_TRUE(WaitFor([&] { return window->deviceListModel().rowCount() == 1; }));
    EXPECT_EQ(window->deviceListModel().text(0, 1), "温湿度模块");
    auto* list = Child<QTreeView>(*window, "deviceList");
    // visualRect gives viewport coordinates, and an item view takes its mouse events on the
    // viewport, so both clicks go there.
    const QRect row = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(window->infoLog().text(), "Reading...\r\n");
    EXPECT_EQ(Child<QLabel>(*window, "moduleHeader")->text(),
              "Module: 192.168.0.9  温湿度模块  020000123456");
    // Nothing has answered the read that the double click began, so there are no network values
    // yet and the button has to refuse.
    QTest::mouseClick(Child<QPushButton>(*window->networkPage(), "configureButton"),
                      Qt::LeftButton);
    EXPECT_EQ(window->infoLog().text(),
              "First read the chosen module's network values (double-click it in the module "
              "list)\r\n");
}

TEST(ChineseWindow, IsTheSourceTextUnchanged) {
    RecordingBoxes boxes;
    QTranslator windowTexts;
    QTranslator qtTexts;
    ASSERT_TRUE(InstallUiLanguage(TestApp(), UiLanguage::Chinese, windowTexts, qtTexts));
    auto window = OpenWindow(boxes);
    EXPECT_EQ(window->infoLog().text(), INSTRUCTION_TEXT);
    EXPECT_EQ(Child<QPushButton>(*window, "searchButton")->text(), "搜索");
    EXPECT_EQ(Child<QPushButton>(*window->networkPage(), "configureButton")->text(), "参数配置");
    // The window is gone before the translator is removed, so it does not see the language change.
    window.reset();
    QCoreApplication::removeTranslator(&qtTexts);
}

// Qt's own texts (the standard buttons, the file dialogs) come from Debian's
// qt6-translations-l10n.
TEST(ChineseWindow, AsksWithQtsOwnTextsInChinese) {
    TestApp();
    // Without this file the buttons would stay English whatever the window did, so the test is
    // skipped, not failed.
    if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                           QStringLiteral("/qtbase_zh_CN.qm")))
        GTEST_SKIP() << "Qt's Chinese translation is missing (Debian: qt6-translations-l10n)";
    QTranslator windowTexts;
    QTranslator qtTexts;
    ASSERT_TRUE(InstallUiLanguage(TestApp(), UiLanguage::Chinese, windowTexts, qtTexts));
    // Built after the translators are installed, because the button texts are looked up on
    // creation. Only their beginning is compared, since a shortcut letter may follow.
    QMessageBox box(QMessageBox::Question, "Velqor", "?", QMessageBox::Yes | QMessageBox::No);
    EXPECT_TRUE(box.button(QMessageBox::Yes)->text().startsWith("是"))
        << box.button(QMessageBox::Yes)->text().toStdString();
    EXPECT_TRUE(box.button(QMessageBox::No)->text().startsWith("否"))
        << box.button(QMessageBox::No)->text().toStdString();
    QFileDialog files;
    // A native dialog has no Qt child widgets to look into; this option makes Qt build its own,
    // with the label searched for next.
    files.setOption(QFileDialog::DontUseNativeDialog);
    auto* lookIn = files.findChild<QLabel*>("lookInLabel");
    ASSERT_NE(lookIn, nullptr);
    EXPECT_FALSE(lookIn->text().contains("Look")) << lookIn->text().toStdString();
    // Qt asks the installed translators in turn, so a Chinese one left in place would still supply
    // texts the English ones lack, and "&Yes" below would not appear.
    QCoreApplication::removeTranslator(&qtTexts);

    // English keeps Qt's own English.
    QTranslator englishWindow;
    QTranslator englishQt;
    ASSERT_TRUE(InstallUiLanguage(TestApp(), UiLanguage::English, englishWindow, englishQt));
    QMessageBox english(QMessageBox::Question, "Velqor", "?", QMessageBox::Yes);
    EXPECT_EQ(english.button(QMessageBox::Yes)->text(), "&Yes");
    QCoreApplication::removeTranslator(&englishWindow);
    QCoreApplication::removeTranslator(&englishQt);
}

// A parameterised suite runs only where it is instantiated; English is the one value its expected
// strings allow.
INSTANTIATE_TEST_SUITE_P(Only, EnglishWindow, ::testing::Values(UiLanguage::English),
                         [](const auto&) { return "English"; });

} // namespace
} // namespace velqor::apptest
