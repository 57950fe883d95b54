#pragma once
// What the window remembers between runs: its size and splitters, the list's
// sort, the language chosen with --lang and the last folder of a backup or a
// restore, in the user's settings file (~/.config/velqor/velqor.ini).

#include <QSettings>

#include <memory>

// The settings, or null when the file cannot be read: the caller goes on with
// its defaults and the file is left as it is. The first time, one line on
// stderr says so.
std::unique_ptr<QSettings> OpenSettings();
