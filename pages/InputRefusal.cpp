#include "InputRefusal.h"

#include "PageHost.h"
#include "ReasonText.h"

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <memory>

void ReportRefusal(const InputRefusal& refusal, InfoArea& info) {
    info.clear();
    info.append(refusal.line);
    if (refusal.rule)
        info.append(InfoLine(TypedRuleText(*refusal.rule)));
    info.refresh();
    if (!refusal.control)
        return;
    refusal.control->setFocus(Qt::OtherFocusReason);
    auto* edit = qobject_cast<QLineEdit*>(refusal.control);
    if (!edit)
        return;
    edit->selectAll();
    if (!refusal.rule)
        return;
    // Watches the edit until its text is fixed or the area says something else.
    const std::string shown = info.text();
    auto watch = std::make_shared<QMetaObject::Connection>();
    *watch = QObject::connect(edit, &QLineEdit::textChanged, edit,
                              [watch, shown, rule = *refusal.rule, &info](const QString& text) {
                                  if (info.text() != shown) {
                                      QObject::disconnect(*watch);
                                      return;
                                  }
                                  if (!velqor::ops::FollowsRule(rule, text.toStdString()))
                                      return;
                                  QObject::disconnect(*watch);
                                  info.clear();
                                  info.refresh();
                              });
}
