/*
 * Shortens its text only while painting: the label keeps the whole string, and paintEvent() cuts a
 * copy to the current width, so a wider label shows more without the text being set again.
 */
#include "ElidedLabel.h"

#include "PlainText.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // Ignored lets the layout pick the width whatever the text's length; Fixed holds the height at
    // the size hint.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedLabel::setFullText(const QString& text) {
    setText(text);
    setToolTip(PlainToolTip(text));
}

QSize ElidedLabel::minimumSizeHint() const {
    // As narrow as the window likes: the text is cut, never the layout widened.
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(), shown, foregroundRole());
}
