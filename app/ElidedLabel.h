#pragma once
// A one-line label that never wraps: text too long for its width is drawn
// ending in "…", and the whole text is its tooltip, as plain text. text()
// stays the whole text.

#include <QLabel>
#include <QString>

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // The text and its tooltip.
    void setFullText(const QString& text);

    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
