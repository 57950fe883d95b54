/*
 * Refuses the chosen module's buttons when none is chosen or its MAC is shared, and words the
 * refusals, cancel notices and module labels the pages have in common.
 */
#include "PageHost.h"

#include "InputRefusal.h"
#include "ReasonText.h"

#include <QCoreApplication>

namespace {

// The texts every page and the window's own file buttons say alike.
class PageTexts {
    Q_DECLARE_TR_FUNCTIONS(PageTexts)
public:
    static QString chooseFirst() { return tr("请先在设备列表中双击选择设备"); }
    static QString cancelled() { return tr("已取消，未发送任何数据"); }
};

} // namespace

bool RefuseWithoutChosenModule(PageHost& host) {
    if (host.chosen().moduleChosen())
        return false;
    ReportRefusal({nullptr, InfoLine(PageTexts::chooseFirst())}, host.info());
    return true;
}

bool RefuseUnlessChosenModuleWritable(PageHost& host) {
    // Checked first, so that the shared-MAC text is never shown with no module chosen.
    if (RefuseWithoutChosenModule(host))
        return true;
    if (!host.chosen().sharedMac)
        return false;
    ReportRefusal({nullptr, InfoLine(SharedMacRefusal())}, host.info());
    return true;
}

void ReportCancelled(InfoArea& info) {
    info.clear();
    info.append(InfoLine(PageTexts::cancelled()));
    info.refresh();
}

QString ModuleLabel(const velqor::DeviceEntry& module) {
    // One arg() call fills all three markers in a single pass, so a module name holding %1 or %3
    // stays as it is.
    return QStringLiteral("%1  %2  %3")
        .arg(QString::fromStdString(module.addressText), QString::fromStdString(module.name),
             QString::fromStdString(velqor::MacDashedText(module.mac)));
}

std::string InfoLine(const QString& text) {
    return text.toStdString() + "\r\n";
}
