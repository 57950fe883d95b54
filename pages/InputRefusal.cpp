#include "InputRefusal.h"

#include "MainDialog.h"
#include "MainWindow.h"

#include <QLineEdit>
#include <QWidget>

void ReportRefusal(const InputRefusal& refusal) {
    if (MainDialog) {
        InfoLog& log = MainDialog->infoLog();
        log.clear();
        log.append(refusal.line);
        log.refresh();
    }
    if (refusal.control) {
        refusal.control->setFocus(Qt::OtherFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(refusal.control))
            edit->selectAll();
    }
}
