/*
 * Runs Qt's static file dialogs around one remembered folder kept in the settings: each method
 * reads it before opening its dialog and stores the new one only after the user accepts.
 */
#include "FileDialogs.h"

#include "Settings.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

constexpr const char* FOLDER_KEY = "files/lastFolder";

// Where the last backup, restore or saved list went; empty the first time.
QString LastFolder() {
    const auto settings = OpenSettings();
    // Without settings the result is empty too, so the dialogs still open, just with no remembered
    // folder.
    return settings ? settings->value(QLatin1String(FOLDER_KEY)).toString() : QString();
}

void KeepFolder(const QString& folder) {
    // folder() passes its result on unchecked, so a cancelled dialog ends here instead of erasing
    // the remembered folder.
    if (folder.isEmpty())
        return;
    if (const auto settings = OpenSettings())
        settings->setValue(QLatin1String(FOLDER_KEY), folder);
}

} // namespace

QString QtFileDialogs::saveFileName(QWidget* owner, const QString& caption,
                                    const QString& suggested, const QString& filter) {
    const QString folder = LastFolder();
    // With "/data" remembered, "a.csv" is proposed as "/data/a.csv"; an absolute suggestion would
    // pass through filePath() unchanged.
    const QString path = QFileDialog::getSaveFileName(
        owner, caption, folder.isEmpty() ? suggested : QDir(folder).filePath(suggested), filter);
    if (!path.isEmpty())
        KeepFolder(QFileInfo(path).absolutePath());
    return path;
}

QStringList QtFileDialogs::openFileNames(QWidget* owner, const QString& caption,
                                         const QString& filter) {
    const QStringList paths = QFileDialog::getOpenFileNames(owner, caption, LastFolder(), filter);
    // first() needs a non-empty list; that path alone decides the folder kept.
    if (!paths.isEmpty())
        KeepFolder(QFileInfo(paths.first()).absolutePath());
    return paths;
}

QString QtFileDialogs::folder(QWidget* owner, const QString& caption) {
    const QString folder = QFileDialog::getExistingDirectory(owner, caption, LastFolder());
    KeepFolder(folder);
    return folder;
}
