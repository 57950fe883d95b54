#include "MessageBoxes.h"

#include <QMessageBox>

void QtMessageBoxes::open(QWidget* owner, const QString& caption, const QString& text, Icon icon,
                          std::function<void()> onClosed) {
    auto* box =
        new QMessageBox(icon == Icon::Question ? QMessageBox::Question : QMessageBox::NoIcon,
                        caption, text, QMessageBox::Ok, owner);
    // Fixed texts only, but a box never interprets markup.
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box, [onClosed = std::move(onClosed)] {
        if (onClosed)
            onClosed();
    });
    // open(), not exec(): the window goes on handling replies while it shows.
    box->open();
}

bool QtMessageBoxes::ask(QWidget* owner, const QString& caption, const QString& question) {
    QMessageBox box(QMessageBox::Question, caption, question, QMessageBox::Yes | QMessageBox::No,
                    owner);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}
