/*
 * Splits the network layer's failures between two outputs. NetFailureText words most steps for a
 * message box, and NetFailureLine words the two that leave the window without replies. A step that
 * gets text from one function gets an empty result from the other, so a caller can ask both and
 * show whichever is not empty.
 */
#include "NetFailureText.h"

#include "PageHost.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>

using velqor::net::NetStep;

namespace {

// The texts' context in the translations.
class NetFailureTexts {
    // Translations are looked up under this context string, not the class's name; changing it
    // loses the translated texts.
    Q_DECLARE_TR_FUNCTIONS(NetFailureText)
};

} // namespace

QString NetFailureText(const velqor::net::NetFailure& failure) {
    switch (failure.step) {
    case NetStep::OpenReceiveSocket:
        return NetFailureTexts::tr("套接字错误,请检查错误并重新打开软件");
    case NetStep::ReceiveBroadcastOption:
        return NetFailureTexts::tr("设置规则失败1");
    case NetStep::ReceiveReuseOption:
        return NetFailureTexts::tr("设置规则失败2");
    case NetStep::OpenSlotSocket:
        return NetFailureTexts::tr("套接字创建失败");
    case NetStep::SlotBroadcastOption:
        return NetFailureTexts::tr("设置socket规则失败");
    case NetStep::SlotReuseOption:
        return NetFailureTexts::tr("设置socket规则失败2");
    case NetStep::BindSlot:
        return NetFailureTexts::tr("绑定SOCKET出错 %1  错误代码 %2")
            .arg(failure.result)
            .arg(failure.error);
    case NetStep::Send:
        // A firewall's output rule refuses with EPERM: that is no taken port.
        if (failure.error == EPERM || failure.error == EACCES)
            return NetFailureTexts::tr("发送被拒绝（例如被防火墙拦截），错误代码 %1")
                .arg(failure.error);
        return NetFailureTexts::tr("端口被占用");
    // Left to NetFailureLine. A step added to the enum needs a case here or it ends in the empty
    // text below.
    case NetStep::BindReceiveSocket:
    case NetStep::StartReceiver:
        break;
    }
    return {};
}

namespace {

QString Reason(int error) {
    switch (error) {
    case EADDRINUSE:
        return NetFailureTexts::tr("端口已被其他程序占用");
    case EACCES:
        return NetFailureTexts::tr("没有使用该端口的权限");
    default:
        // strerror() answers in the locale's encoding, so the bytes are decoded as local 8-bit
        // text.
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

} // namespace

std::string NetFailureLine(const velqor::net::NetFailure& failure) {
    switch (failure.step) {
    case NetStep::BindReceiveSocket:
        return InfoLine(NetFailureTexts::tr("无法使用UDP 1901端口（%1），收不到任何设备的应答："
                                            "请关闭占用该端口的程序后重新打开本软件")
                            .arg(Reason(failure.error)));
    case NetStep::StartReceiver:
        return InfoLine(NetFailureTexts::tr("无法接收设备的应答：接收线程未能启动（%1）")
                            .arg(Reason(failure.error)));
    // Empty tells the caller there is nothing for the information area; the step has its box text
    // instead.
    default:
        return {};
    }
}
