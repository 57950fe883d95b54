#pragma once
// The window's language. Its texts are written in Chinese, which is also what a
// Chinese, C or POSIX locale gets; an English translation is built in.

#include <QStringList>
#include <QStringView>

#include <optional>

class QCoreApplication;
class QTranslator;

enum class UiLanguage { Chinese, English };

// "zh" or "en", as --lang takes it; nothing for any other text.
[[nodiscard]] std::optional<UiLanguage> ParseUiLanguage(QStringView name);

// The first of the user's languages (QLocale::uiLanguages(), most wanted first)
// that the window speaks; Chinese when none is.
[[nodiscard]] UiLanguage UiLanguageFor(const QStringList& preferred);

// The language chosen with --lang in an earlier run, and keeping this one's.
[[nodiscard]] std::optional<UiLanguage> RememberedUiLanguage();
void RememberUiLanguage(UiLanguage language);

// Loads the language's translations (the window's, and Qt's own for the
// standard buttons when the system has them) and installs them in app. The
// translators must outlive their use. False when the window's translation
// cannot be loaded.
[[nodiscard]] bool InstallUiLanguage(QCoreApplication& app, UiLanguage language,
                                     QTranslator& window, QTranslator& qt);
