#pragma once
// Every file dialog of the window goes through here, so tests can answer them
// without a user.

#include <QString>
#include <QStringList>

class QWidget;

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // A file to write, suggested is its proposed name; empty when cancelled.
    virtual QString saveFileName(QWidget* owner, const QString& caption, const QString& suggested,
                                 const QString& filter) = 0;
    // Files to read; empty when cancelled.
    virtual QStringList openFileNames(QWidget* owner, const QString& caption,
                                      const QString& filter) = 0;
    // A folder to write into; empty when cancelled.
    virtual QString folder(QWidget* owner, const QString& caption) = 0;
};

// The real dialogs. Modal, answered before they return, and only ever opened
// from a click. Each opens in the folder the last one chose, in this run or an
// earlier one.
class QtFileDialogs : public FileDialogs {
public:
    QString saveFileName(QWidget* owner, const QString& caption, const QString& suggested,
                         const QString& filter) override;
    QStringList openFileNames(QWidget* owner, const QString& caption,
                              const QString& filter) override;
    QString folder(QWidget* owner, const QString& caption) override;
};
