#pragma once
// The dialogs' font: 9 points in a family that has the Chinese glyphs, so that
// Latin and Chinese text share one face; the forms' sizes assume it.

#include <QFont>

QFont DialogFont();
