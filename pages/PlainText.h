#pragma once
// Texts from a module or a file are shown as they are, never as markup. Labels,
// boxes and views are set to plain text; a tooltip has no such setting (Qt reads
// it as rich text whenever Qt::mightBeRichText says so), so it goes through here.

#include <QString>

// A tooltip that shows text as it is: escaped and set as rich text, so that no
// part of it is read as markup, and line breaks stay.
[[nodiscard]] QString PlainToolTip(const QString& text);
