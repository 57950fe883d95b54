#include "PlainText.h"

#include <QTextDocument>

QString PlainToolTip(const QString& text) {
    // Empty stays empty: an empty paragraph would still show a tooltip.
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}
