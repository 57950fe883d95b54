#pragma once
// What the window benchmarks share: boxes that print instead of waiting for a
// click, settings of their own, and the process's peak memory.

#include "MessageBoxes.h"

#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <sys/resource.h>

class PrintedBoxes : public MessageBoxes {
public:
    void open(QWidget*, const QString& caption, const QString& text, Icon,
              std::function<void()> onClosed) override {
        std::fprintf(stderr, "box: %s: %s\n", qPrintable(caption), qPrintable(text));
        onClosed();
    }
    bool ask(QWidget*, const QString&, const QString&) override { return false; }
};

// The window's settings in a folder of their own, as in the tests: a bench
// neither reads nor changes the user's. Before the window is made.
inline void UseSettingsIn(const QString& folder) {
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

// A temporary settings folder for this process, removed with it.
class PrivateSettings {
public:
    PrivateSettings() { UseSettingsIn(m_folder.path()); }
    QString path() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
};

inline long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
