/*
 * Edits a register profile as text and hands back a parsed one only when OK succeeds. The
 * constructor, the default button and openFile all go through showProfile, which replaces the text
 * and hides the last error. Accepting parses whatever the edit then holds, so hand edits pass the
 * same check as a file, and a failure goes to refuse, which leaves the text alone.
 */
#include "ProfileDialog.h"

#include "FormatError.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace {

// A FormatError carries its own message text, read here as UTF-8; the what() of other exceptions
// is taken in the local 8-bit encoding.
QString ErrorText(const std::exception& error) {
    if (const auto* format = dynamic_cast<const velqor::formats::FormatError*>(&error))
        return QString::fromStdString(format->text());
    return QString::fromLocal8Bit(error.what());
}

} // namespace

ProfileDialog::ProfileDialog(const velqor::formats::ReadingProfile& profile, FileDialogs& dialogs,
                             QWidget* parent)
    : QDialog(parent), m_dialogs(dialogs) {
    setObjectName(QStringLiteral("profileDialog"));
    setWindowTitle(tr("寄存器配置"));
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(tr("读数在哪个寄存器、按什么类型和比例存放，配置协议并不规定："
                               "默认配置是模拟器的寄存器表，请对照设备手册检查。"),
                            this);
    note->setObjectName(QStringLiteral("profileNoteLabel"));
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    layout->addWidget(note);

    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName(QStringLiteral("profileEdit"));
    m_edit->setAccessibleName(tr("寄存器配置文件内容"));
    m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_edit->setMinimumSize(480, 300);
    layout->addWidget(m_edit);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("profileErrorLabel"));
    // The message can quote a path or profile text, which must not be taken for rich text.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_error->hide();
    layout->addWidget(m_error);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("profileButtons"));
    // The action and reset roles neither accept nor reject, so these two buttons act through their
    // own clicked handlers and the dialog stays open.
    QPushButton* open = buttons->addButton(tr("打开文件..."), QDialogButtonBox::ActionRole);
    open->setObjectName(QStringLiteral("openProfileButton"));
    QPushButton* standard = buttons->addButton(tr("默认配置"), QDialogButtonBox::ResetRole);
    standard->setObjectName(QStringLiteral("defaultProfileButton"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &ProfileDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ProfileDialog::reject);
    connect(open, &QPushButton::clicked, this, [this] {
        const QStringList files =
            m_dialogs.openFileNames(this, tr("打开寄存器配置"), tr("寄存器配置 (*.json)"));
        // An empty list means no file was picked; of several, the first alone is opened.
        if (!files.isEmpty())
            (void)openFile(files.front());
    });
    connect(standard, &QPushButton::clicked, this,
            [this] { showProfile(velqor::formats::DefaultReadingProfile()); });
    showProfile(profile);
}

bool ProfileDialog::openFile(const QString& path) {
    try {
        // The read throws before showProfile is reached, so a refused file never touches the edit.
        showProfile(velqor::formats::ReadReadingProfileFile(path.toStdString()));
        return true;
    } catch (const std::exception& error) {
        refuse(tr("文件未采用：%1").arg(ErrorText(error)));
        return false;
    }
}

void ProfileDialog::accept() {
    try {
        // m_chosen is assigned only once the parse has succeeded. On an exception QDialog::accept
        // is not reached, so the dialog stays open with the text ready to correct.
        m_chosen = velqor::formats::ParseReadingProfile(m_edit->toPlainText().toStdString(),
                                                        tr("寄存器配置").toStdString());
    } catch (const std::exception& error) {
        refuse(tr("配置未采用：%1").arg(ErrorText(error)));
        return;
    }
    QDialog::accept();
}

void ProfileDialog::showProfile(const velqor::formats::ReadingProfile& profile) {
    // The text is written anew from the parsed profile, so a file's own spacing is not what the
    // edit shows.
    m_edit->setPlainText(QString::fromStdString(velqor::formats::ReadingProfileText(profile)));
    m_error->hide();
    m_error->clear();
}

void ProfileDialog::refuse(const QString& why) {
    m_error->setText(why);
    m_error->show();
}
