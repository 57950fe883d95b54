#pragma once
// The information area: multi-line, turns typed and pasted letters to upper case.

#include <QPlainTextEdit>

class UpperCaseEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit UpperCaseEdit(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
};
