#include "MessageBoxes.h"

#include <QMessageBox>

void QtMessageBoxes::show(QWidget* owner, const QString& caption, const QString& text, Icon icon) {
    QMessageBox box(icon == Icon::Question ? QMessageBox::Question : QMessageBox::NoIcon, caption,
                    text, QMessageBox::Ok, owner);
    // Fixed texts only, but a box never interprets markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
