#include "FileDialogs.h"

#include <QFileDialog>

QString QtFileDialogs::saveFileName(QWidget* owner, const QString& caption,
                                    const QString& suggested, const QString& filter) {
    return QFileDialog::getSaveFileName(owner, caption, suggested, filter);
}

QStringList QtFileDialogs::openFileNames(QWidget* owner, const QString& caption,
                                         const QString& filter) {
    return QFileDialog::getOpenFileNames(owner, caption, QString(), filter);
}

QString QtFileDialogs::folder(QWidget* owner, const QString& caption) {
    return QFileDialog::getExistingDirectory(owner, caption);
}
