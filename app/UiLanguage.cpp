/*
 * Finds the window's language and installs its texts. It can come from a name, from the settings
 * of an earlier run or from the user's locale list. The settings hold the same "zh" and "en" that
 * ParseUiLanguage takes, so the writer and the parser must change together.
 */
#include "UiLanguage.h"

#include "Settings.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

// Exact and case-sensitive: "EN" and "en-US" give nothing.
std::optional<UiLanguage> ParseUiLanguage(QStringView name) {
    if (name == u"zh")
        return UiLanguage::Chinese;
    if (name == u"en")
        return UiLanguage::English;
    return std::nullopt;
}

UiLanguage UiLanguageFor(const QStringList& preferred) {
    for (const QString& tag : preferred) {
        // "en", "en-US", "zh-Hans-CN", ...: only the language part decides.
        const QStringView language = QStringView(tag).left(tag.indexOf(u'-'));
        if (language == u"en")
            return UiLanguage::English;
        if (language == u"zh")
            return UiLanguage::Chinese;
    }
    return UiLanguage::Chinese;
}

namespace {

constexpr const char* LANGUAGE_KEY = "window/language";

QString LanguageName(UiLanguage language) {
    return language == UiLanguage::English ? QStringLiteral("en") : QStringLiteral("zh");
}

} // namespace

std::optional<UiLanguage> RememberedUiLanguage() {
    const auto settings = OpenSettings();
    if (!settings)
        return std::nullopt;
    // A missing or unknown value gives nothing, as unreadable settings do, so the caller needs
    // just one fallback.
    return ParseUiLanguage(settings->value(QLatin1String(LANGUAGE_KEY)).toString());
}

void RememberUiLanguage(UiLanguage language) {
    if (const auto settings = OpenSettings())
        settings->setValue(QLatin1String(LANGUAGE_KEY), LanguageName(language));
}

bool InstallUiLanguage(QCoreApplication& app, UiLanguage language, QTranslator& window,
                       QTranslator& qt) {
    const QString qtFile = language == UiLanguage::English ? QStringLiteral("qtbase_en")
                                                           : QStringLiteral("qtbase_zh_CN");
    // Optional: without it the standard buttons keep Qt's English texts.
    if (qt.load(qtFile, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qt);
    // Qt's own texts must be loaded before this return, or Chinese would go without them.
    if (language == UiLanguage::Chinese)
        return true; // the source language
    if (!window.load(QStringLiteral(":/velqor/i18n/velqor_en.qm")))
        return false;
    // Qt asks the translator installed last first, so the window's texts take precedence over
    // Qt's.
    return app.installTranslator(&window);
}
