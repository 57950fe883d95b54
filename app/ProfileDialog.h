#pragma once
// "寄存器配置": the register profile the window reads modules by, as the
// profile file's text: opened from a file, edited, or the default again. A
// profile the formats refuse is not taken, and the dialog says which file,
// which field and why.

#include "FileDialogs.h"

#include "ReadingProfile.h"

#include <QDialog>

#include <optional>

class QLabel;
class QPlainTextEdit;

class ProfileDialog : public QDialog {
    Q_OBJECT
public:
    // dialogs must outlive the dialog.
    ProfileDialog(const velqor::formats::ReadingProfile& profile, FileDialogs& dialogs,
                  QWidget* parent = nullptr);

    // The profile taken by OK; empty before.
    [[nodiscard]] const std::optional<velqor::formats::ReadingProfile>& chosen() const {
        return m_chosen;
    }
    // Shows the file's profile, or why it is refused (the edit keeps what it had).
    bool openFile(const QString& path);
    void accept() override;

private:
    void showProfile(const velqor::formats::ReadingProfile& profile);
    void refuse(const QString& why);

    FileDialogs& m_dialogs;
    QPlainTextEdit* m_edit = nullptr;
    QLabel* m_error = nullptr;
    std::optional<velqor::formats::ReadingProfile> m_chosen;
};
