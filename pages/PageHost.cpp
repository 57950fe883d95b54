#include "PageHost.h"

QString ModuleLabel(const velqor::DeviceEntry& module) {
    return QStringLiteral("%1  %2  %3")
        .arg(QString::fromStdString(module.addressText), QString::fromStdString(module.name),
             QString::fromStdString(velqor::MacDashedText(module.mac)));
}

std::string InfoLine(const QString& text) {
    return text.toStdString() + "\r\n";
}
