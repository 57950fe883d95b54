#include "NetFailureText.h"

using velqor::net::NetStep;

QString NetFailureText(const velqor::net::NetFailure& failure) {
    switch (failure.step) {
    case NetStep::OpenReceiveSocket:
        return QStringLiteral("套接字错误,请检查错误并重新打开软件");
    case NetStep::ReceiveBroadcastOption:
        return QStringLiteral("设置规则失败1");
    case NetStep::ReceiveReuseOption:
        return QStringLiteral("设置规则失败2");
    case NetStep::OpenSlotSocket:
        return QStringLiteral("套接字创建失败");
    case NetStep::SlotBroadcastOption:
        return QStringLiteral("设置socket规则失败");
    case NetStep::SlotReuseOption:
        return QStringLiteral("设置socket规则失败2");
    case NetStep::BindSlot:
        return QStringLiteral("绑定SOCKET出错 %1  错误代码 %2")
            .arg(failure.result)
            .arg(failure.error);
    case NetStep::Send:
        return QStringLiteral("端口被占用");
    case NetStep::BindReceiveSocket:
    case NetStep::StartReceiver:
        break;
    }
    return {};
}
