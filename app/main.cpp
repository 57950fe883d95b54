// velqor: the desktop configuration tool.

#include "MainWindow.h"
#include "MessageBoxes.h"
#include "ScreenshotRun.h"
#include "UiLanguage.h"

#include <QApplication>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <optional>
#include <string_view>

namespace {

constexpr const char* USAGE =
    "Usage: velqor [--lang zh|en] [--version] [--help] [Qt options]\n"
    "Finds temperature/humidity modules on the LAN (UDP port 1901) and\n"
    "configures them. The window opens at once and searches only when\n"
    "asked; velqorctl does the same jobs from a shell.\n"
    "  --lang zh|en  the window's language, kept for the next runs (default:\n"
    "                English for an English locale, Chinese otherwise)\n";

} // namespace

int main(int argc, char** argv) {
    // Answered before Qt starts, so they need neither a display nor a socket.
    std::optional<UiLanguage> language;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == "--version") {
            std::printf("velqor %s\n", VELQOR_VERSION);
            return 0;
        }
        if (arg == "--help" || arg == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (arg == "--lang" || arg.starts_with("--lang=")) {
            const std::string_view name =
                arg == "--lang" ? (i + 1 < argc ? std::string_view(argv[++i]) : "") : arg.substr(7);
            language = ParseUiLanguage(QString::fromUtf8(name.data(), std::ssize(name)));
            if (!language) {
                std::fprintf(stderr, "velqor: --lang takes zh or en, not '%.*s'\n%s",
                             static_cast<int>(name.size()), name.data(), USAGE);
                return 2;
            }
        }
    }
    // No name is set: the executable's base name is the application's name and
    // the caption of its message boxes.
    QApplication app(argc, argv);
    // --lang is kept for the next runs; without it, the last one given applies.
    if (language)
        RememberUiLanguage(*language);
    else
        language = RememberedUiLanguage();
    QTranslator windowTexts;
    QTranslator qtTexts;
    if (!InstallUiLanguage(app, language.value_or(UiLanguageFor(QLocale::system().uiLanguages())),
                           windowTexts, qtTexts))
        std::fputs("velqor: the English texts could not be loaded; the window stays Chinese\n",
                   stderr);
    QtMessageBoxes boxes;
    MainWindow window(boxes);
    window.start();
    ArrangeScreenshotRun(window);
    window.show();
    // The window is the only one: closing it ends the loop.
    const int status = app.exec();
    // Closes the receiving endpoint when the window did not get to do it.
    window.shutdown();
    return status;
}
