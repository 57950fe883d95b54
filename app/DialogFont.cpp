#include "DialogFont.h"

#include <QFontDatabase>
#include <QFontInfo>

#include <algorithm>

namespace {

// Chinese UI families in the order a desktop would want them.
const char* const PREFERRED_CHINESE[] = {
    "Noto Sans CJK SC",  "Source Han Sans SC",  "Source Han Sans CN", "WenQuanYi Micro Hei",
    "WenQuanYi Zen Hei", "Droid Sans Fallback", "AR PL UMing CN",     "AR PL UKai CN",
};

} // namespace

QFont ChooseDialogFont(const QFont& defaultFont, const QString& resolvedFamily,
                       const QStringList& chineseFamilies) {
    if (chineseFamilies.contains(resolvedFamily, Qt::CaseInsensitive) || chineseFamilies.isEmpty())
        return defaultFont; // it has the glyphs, or nothing has them
    QFont font = defaultFont;
    for (const char* preferred : PREFERRED_CHINESE) {
        const QString family = QString::fromLatin1(preferred);
        if (chineseFamilies.contains(family, Qt::CaseInsensitive)) {
            font.setFamilies({family});
            return font;
        }
    }
    // None known: the first by name, so that two machines with the same fonts agree.
    font.setFamilies({*std::min_element(chineseFamilies.begin(), chineseFamilies.end())});
    return font;
}

QFont DialogFont() {
    const QFont defaultFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    QStringList chinese;
    for (const QString& family : QFontDatabase::families(QFontDatabase::SimplifiedChinese))
        if (!QFontDatabase::isFixedPitch(family))
            chinese << family;
    return ChooseDialogFont(defaultFont, QFontInfo(defaultFont).family(), chinese);
}
