#include "NetFailureText.h"

#include <cerrno>
#include <cstring>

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

namespace {

std::string Reason(int error) {
    switch (error) {
    case EADDRINUSE:
        return "端口已被其他程序占用";
    case EACCES:
        return "没有使用该端口的权限";
    default:
        return std::strerror(error);
    }
}

} // namespace

std::string NetFailureLine(const velqor::net::NetFailure& failure) {
    switch (failure.step) {
    case NetStep::BindReceiveSocket:
        return "无法使用UDP 1901端口（" + Reason(failure.error) +
               "），收不到任何设备的应答：请关闭占用该端口的程序后重新打开本软件\r\n";
    case NetStep::StartReceiver:
        return "无法接收设备的应答：接收线程未能启动（" + Reason(failure.error) + "）\r\n";
    default:
        return {};
    }
}
