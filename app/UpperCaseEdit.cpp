/*
 * Catches text on the user's ways in, which are keys, input methods and paste or drop, and hands
 * the base class an upper-cased version. Text the program sets itself, as with setPlainText(),
 * passes through none of these and keeps its case.
 */
#include "UpperCaseEdit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>

UpperCaseEdit::UpperCaseEdit(QWidget* parent) : QPlainTextEdit(parent) {}

void UpperCaseEdit::keyPressEvent(QKeyEvent* event) {
    const QString upper = event->text().toUpper();
    if (upper == event->text()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    QKeyEvent converted(event->type(), event->key(), event->modifiers(), upper,
                        event->isAutoRepeat(), static_cast<ushort>(event->count()));
    QPlainTextEdit::keyPressEvent(&converted);
    // The base class judged the copy; its verdict is carried back so that Qt knows whether the key
    // was used.
    event->setAccepted(converted.isAccepted());
}

void UpperCaseEdit::inputMethodEvent(QInputMethodEvent* event) {
    if (event->commitString().isEmpty()) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    // The text still being composed stays as it is; converting it could disturb the input method.
    // The replacement range refers to text already in the document, so it is passed on unchanged.
    QInputMethodEvent converted(event->preeditString(), event->attributes());
    converted.setCommitString(event->commitString().toUpper(), event->replacementStart(),
                              event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&converted);
}

void UpperCaseEdit::insertFromMimeData(const QMimeData* source) {
    if (!source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    insertPlainText(source->text().toUpper());
}
