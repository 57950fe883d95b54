/*
 * A refusal without a control only shows its line; a refused line edit also gets its text
 * selected, so typing replaces it.
 */
#include "InputRefusal.h"

#include "PageHost.h"

#include <QLineEdit>
#include <QWidget>

void ReportRefusal(const InputRefusal& refusal, InfoArea& info) {
    info.clear();
    info.append(refusal.line);
    info.refresh();
    if (refusal.control) {
        refusal.control->setFocus(Qt::OtherFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(refusal.control))
            edit->selectAll();
    }
}
