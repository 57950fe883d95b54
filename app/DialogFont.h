#pragma once
// The windows' font, chosen by what their texts need: Chinese, in the window's
// own texts or in a module's name. The platform's default UI font when it has
// the Chinese glyphs; otherwise the same size in a Chinese family, chosen by
// name and never by the order in which a machine lists its families.

#include <QFont>
#include <QStringList>

QFont DialogFont();

// The choice itself: defaultFont as the platform gives it, its resolved
// family, and the families that have Chinese glyphs (proportional ones only).
QFont ChooseDialogFont(const QFont& defaultFont, const QString& resolvedFamily,
                       const QStringList& chineseFamilies);
