#include "DialogFont.h"

#include <QFontDatabase>
#include <QStringList>

QFont DialogFont() {
    QFont font;
    font.setPointSize(9);
    const QStringList families = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    // A proportional face reads better than a monospaced one when there is a choice.
    for (const QString& family : families) {
        if (!QFontDatabase::isFixedPitch(family)) {
            font.setFamilies({family});
            return font;
        }
    }
    if (!families.isEmpty())
        font.setFamilies({families.first()});
    return font;
}
