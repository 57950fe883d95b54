#include "Settings.h"

#include <cstdio>
#include <utility>

std::unique_ptr<QSettings> OpenSettings() {
    // Once found unreadable, the file stays ignored for the whole run: Qt reports
    // the error only to the first reader, and a later one must not write over it.
    static bool unreadable = false;
    if (unreadable)
        return nullptr;
    auto settings = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                QStringLiteral("velqor"), QStringLiteral("velqor"));
    if (settings->status() == QSettings::NoError)
        return settings;
    unreadable = true;
    std::fprintf(stderr, "velqor: the settings file %s cannot be read; it is ignored\n",
                 qPrintable(settings->fileName()));
    return nullptr;
}
