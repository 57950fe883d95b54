/*
 * Turns the outcomes of operations, the findings of value rules and the results of Modbus-TCP
 * checks into sentences for the user. The functions keep no changing state and build on one
 * another: read, write and MAC lines wrap FailureReason, and a Modbus line wraps the text of its
 * ending, which picks a helper for wrong answers, exceptions and checks not tried. An enum value
 * without a case ends in an empty text or in the general wording after the switch. Texts are
 * looked up by context and source string, so changing either one loses the existing translation.
 */
#include "ReasonText.h"

#include "PageHost.h"

#include "TextParsers.h"
#include "ValueChecks.h"

#include <QCoreApplication>
#include <QStringList>

#include <cmath>
#include <cstring>
#include <utility>

using velqor::ops::Failure;
using velqor::ops::Finding;
using velqor::ops::Outcome;
using velqor::ops::Part;
using velqor::ops::Rule;

namespace {

// The texts new with the operations; older texts keep the context they were
// translated in.
class OutcomeTexts {
    // The context is the string "OutcomeText", not the class name. The QT_TRANSLATE_NOOP marks in
    // RelayName must use the same string, or their texts are collected under a context that tr()
    // does not search.
    Q_DECLARE_TR_FUNCTIONS(OutcomeText)
};

QString Quad(uint32_t address) {
    return QString::fromStdString(velqor::FormatDottedQuad(address));
}

QString Fields(const std::vector<std::string>& fields) {
    QStringList names;
    for (const std::string& field : fields)
        names << QString::fromStdString(field);
    return names.join(QStringLiteral(", "));
}

// The relay link a finding names, by its key.
QString RelayName(const std::string& key) {
    // The table holds untranslated literals, marked only so that the translation tools collect
    // them. Translation happens at each call, so a translator installed after the table was built
    // still takes effect.
    static const std::pair<const char*, const char*> names[] = {
        {"tempUpperRelay", QT_TRANSLATE_NOOP("OutcomeText", "温度上限值 继电器关联")},
        {"tempLowerRelay", QT_TRANSLATE_NOOP("OutcomeText", "温度下限值 继电器关联")},
        {"humUpperRelay", QT_TRANSLATE_NOOP("OutcomeText", "湿度上限值 继电器关联")},
        {"humLowerRelay", QT_TRANSLATE_NOOP("OutcomeText", "湿度下限值 继电器关联")},
    };
    for (const auto& [relay, name] : names)
        if (key == relay)
            return OutcomeTexts::tr(name);
    // A key missing from the table is shown as it stands, so the message still says which field is
    // meant.
    return QString::fromStdString(key);
}

// "192.168.0.1 到 192.168.0.254": the addresses a host of the finding's subnet can have.
QString Hosts(const Finding& finding) {
    const velqor::Subnet subnet = velqor::SubnetOf(finding.address, finding.mask);
    return OutcomeTexts::tr("%1 到 %2").arg(Quad(subnet.firstHost), Quad(subnet.lastHost));
}

bool IsNetworkAddress(const Finding& finding) {
    return finding.address == velqor::SubnetOf(finding.address, finding.mask).network;
}

} // namespace

QString FindingText(const Finding& finding, const velqor::NetParamRecord& record) {
    // There is no default label, so a compiler that warns about unhandled enumerators points out a
    // new rule that has no text here.
    switch (finding.rule) {
    case Rule::UnusableStaticIp:
        return OutcomeTexts::tr("不合格的静态IP地址: 应为单播主机地址，即 1.0.0.0 到 "
                                "223.255.255.255（127.x.x.x 除外）!!!");
    case Rule::StaticIpIsSubnetEdge:
        // The template is chosen before arg() runs, so both wordings must keep %1 for the refused
        // address and %2 for the host range.
        return (IsNetworkAddress(finding)
                    ? OutcomeTexts::tr(
                          "不合格的静态IP地址: %1 是子网的网络地址，应为 %2 之间的地址!!!")
                    : OutcomeTexts::tr(
                          "不合格的静态IP地址: %1 是子网的广播地址，应为 %2 之间的地址!!!"))
            .arg(Quad(finding.address), Hosts(finding));
    case Rule::ZeroMask:
        return OutcomeTexts::tr("不合格的子网掩码: 不能是0.0.0.0，应如255.255.255.0，"
                                "掩码中的1从最高位起连续!!!");
    case Rule::NonContiguousMask:
        return QCoreApplication::translate("NetworkPage", "不合格的子网掩码: 掩码中的1必须连续!!!");
    case Rule::GatewayIsSubnetEdge:
        return (IsNetworkAddress(finding)
                    ? OutcomeTexts::tr(
                          "不合格的网关地址: %1 是子网的网络地址，应为 %2 之间的地址!!!")
                    : OutcomeTexts::tr(
                          "不合格的网关地址: %1 是子网的广播地址，应为 %2 之间的地址!!!"))
            .arg(Quad(finding.address), Hosts(finding));
    case Rule::GatewayIsStaticIp:
        return OutcomeTexts::tr(
                   "不合格的网关地址: 不能与静态IP %1 相同，应为子网内的另一地址（%2）!!!")
            .arg(Quad(finding.address), Hosts(finding));
    case Rule::ModbusTcpPortZero:
        return OutcomeTexts::tr("不合格的端口号: ModBus-TCP 本地端口不能是0，应为 1 到 65535!!!");
    case Rule::GatewayOutsideSubnet:
        // This question takes its three addresses from the record, not from the finding. A caller
        // that leaves the record out gets the addresses of a default-constructed one, so the
        // record being written has to be passed.
        return QCoreApplication::translate("NetworkPage",
                                           "网关地址 %1 不在静态IP %2（子网掩码 %3）的子网内。\n"
                                           "仍要写入吗？")
            .arg(Quad(record.gateway()), Quad(record.staticIp()), Quad(record.subnetMask()));
    case Rule::StaticIpTaken:
        // The other module is optional; without it the second line of the question is left blank.
        // Both markers are filled in one call, so a percent sign in that module's name is not
        // taken for a marker.
        return QCoreApplication::translate("NetworkPage",
                                           "静态IP %1 已被列表中的另一个设备使用：\n%2\n"
                                           "两个设备用同一个IP会互相干扰。仍要写入吗？")
            .arg(Quad(finding.address), finding.other ? ModuleLabel(*finding.other) : QString());
    case Rule::TempLowerAboveUpper:
        return QCoreApplication::translate("DevicePage", "温度下限值高于温度上限值");
    case Rule::HumLowerAboveUpper:
        return QCoreApplication::translate("DevicePage", "湿度下限值高于湿度上限值");
    case Rule::NegativeTempHysteresis:
        return QCoreApplication::translate("DevicePage", "温度回差值为负数");
    case Rule::NegativeHumHysteresis:
        return QCoreApplication::translate("DevicePage", "湿度回差值为负数");
    case Rule::HumUpperOutOfRange:
        return QCoreApplication::translate("DevicePage", "湿度上限值不在0到100之间");
    case Rule::HumLowerOutOfRange:
        return QCoreApplication::translate("DevicePage", "湿度下限值不在0到100之间");
    case Rule::UnknownRelayLink:
        return OutcomeTexts::tr("%1的值 %2 不是可选项（无、1、2）")
            .arg(RelayName(finding.field))
            .arg(static_cast<int>(finding.relayValue));
    case Rule::UnusableMac:
        return QCoreApplication::translate("NetworkPage",
                                           "不合格的MAC地址: 不能是全零、广播或组播地址!!!");
    case Rule::IpTwiceInPlan:
        return OutcomeTexts::tr("两个设备将得到同一个IP %1").arg(Quad(finding.address));
    }
    return {};
}

QString TypedRuleText(const velqor::ops::TypedRule& rule) {
    using velqor::ops::TypedForm;
    switch (rule.form) {
    case TypedForm::Decimal:
        return OutcomeTexts::tr("应为十进制数，如 25.25、-0.5 或 30");
    case TypedForm::WholeNumber:
        return OutcomeTexts::tr("应为 %1 到 %2 的整数").arg(rule.min).arg(rule.max);
    case TypedForm::Address:
        return OutcomeTexts::tr("应为四个 0 到 255 的数，以点分隔，如 192.168.0.9");
    case TypedForm::Mac:
        return OutcomeTexts::tr("应为六个两位十六进制数，以“-”分隔，如 0A-1B-2C-00-00-00");
    case TypedForm::TargetAddress:
        // Here max counts bytes, not a numeric limit as for whole numbers: a max of 20 would leave
        // room for ten Chinese characters.
        return OutcomeTexts::tr("最多 %1 个字节的文字（一个汉字占两个字节）").arg(rule.max);
    }
    return {};
}

QString FailureReason(const Outcome& outcome) {
    // The reasons are fragments without a line ending, because the callers set them into a longer
    // sentence after a colon. Success gives an empty text, so callers deal with a done outcome
    // before asking for a reason.
    switch (outcome.failure) {
    case Failure::None:
        return {};
    // The longer text needs both an unconfirmed ending and a step other than Read. Silence while
    // reading, or an outcome that ended as failed, gets the plain one.
    case Failure::NoReply:
        // Silence after a write leaves open whether it was taken.
        return outcome.ending == velqor::ops::Ending::NotConfirmed &&
                       outcome.step != velqor::ops::Step::Read
                   ? OutcomeTexts::tr("设备无应答，无法确认是否已写入")
                   : OutcomeTexts::tr("设备无应答");
    case Failure::SharedMac:
        return OutcomeTexts::tr("此MAC有两个设备应答且内容不同，两个设备共用此MAC：请断开其中"
                                "一个设备，再修改另一个设备的MAC地址");
    case Failure::Refused:
        return OutcomeTexts::tr("设备拒绝写入（状态 %1）").arg(outcome.status);
    case Failure::ReadBackDiffers:
        // The field names are joined into one list, so two differing fields a and b read as "a,
        // b".
        return OutcomeTexts::tr("读回的数值与写入的不同：%1").arg(Fields(outcome.fields));
    case Failure::PartialParams:
        return OutcomeTexts::tr("设备只报告了部分参数，缺少：%1").arg(Fields(outcome.fields));
    case Failure::OldMacAnswers:
        return OutcomeTexts::tr("设备仍使用原MAC地址");
    case Failure::NewMacTaken:
        return OutcomeTexts::tr("另一个设备已使用此MAC地址：%1")
            .arg(outcome.other ? ModuleLabel(*outcome.other) : QString());
    case Failure::NewMacTwice:
        return OutcomeTexts::tr("另一个设备也以新MAC地址应答：%1")
            .arg(outcome.other ? ModuleLabel(*outcome.other) : QString());
    case Failure::Superseded:
        return OutcomeTexts::tr("被新的搜索取代");
    case Failure::Stopped:
        return OutcomeTexts::tr("已停止");
    }
    return {};
}

QString SharedMacRefusal() {
    return OutcomeTexts::tr("两个设备共用此MAC地址，不能写入或备份：请断开其中一个设备，"
                            "然后修改另一个设备的MAC地址");
}

QString ReadFailedLine(Part part, const Outcome& outcome) {
    if (outcome.done())
        return {};
    // Silence has a whole sentence of its own under each page's context, which keeps its
    // translation. Returning here also keeps FailureReason's wording about an unconfirmed write
    // out of a line about reading.
    if (outcome.failure == Failure::NoReply)
        return part == Part::Net
                   ? QCoreApplication::translate("NetworkPage", "读取网络参数失败：设备无应答")
                   : QCoreApplication::translate("DevicePage", "读取设备参数失败：设备无应答");
    return (part == Part::Net ? OutcomeTexts::tr("读取网络参数失败：%1")
                              : OutcomeTexts::tr("读取设备参数失败：%1"))
        .arg(FailureReason(outcome));
}

QString WriteEndedLine(Part part, const Outcome& outcome) {
    const bool net = part == Part::Net;
    switch (outcome.ending) {
    case velqor::ops::Ending::Done:
        return net ? QCoreApplication::translate("NetworkPage", "下载网络参数成功！")
                   : QCoreApplication::translate("DevicePage", "下载设备参数成功！");
    case velqor::ops::Ending::NotConfirmed:
        // For silence after a write, the reason put in here is the one that says it cannot be
        // confirmed whether the module took it.
        return (net ? OutcomeTexts::tr("下载网络参数未确认：%1")
                    : OutcomeTexts::tr("下载设备参数未确认：%1"))
            .arg(FailureReason(outcome));
    case velqor::ops::Ending::Failed:
        // Failed leaves the switch for the shared wording below, so an ending without a case would
        // also read as a failure and never as a success. A refusal with status 3 becomes
        // "下载网络参数失败：设备拒绝写入（状态 3）".
        break;
    }
    return (net ? OutcomeTexts::tr("下载网络参数失败：%1")
                : OutcomeTexts::tr("下载设备参数失败：%1"))
        .arg(FailureReason(outcome));
}

QString FactoryResetLine(const Outcome& outcome) {
    return outcome.done()
               ? QCoreApplication::translate("NetworkPage", "恢复出厂设置成功，设备已应答搜索")
               : QCoreApplication::translate("NetworkPage", "恢复出厂设置未确认：设备未应答搜索");
}

QString WriteMacLine(const Outcome& outcome, const std::optional<velqor::DeviceEntry>& heard) {
    switch (outcome.ending) {
    case velqor::ops::Ending::Done:
        return QCoreApplication::translate("NetworkPage", "写入MAC地址成功，设备以新MAC地址应答");
    case velqor::ops::Ending::NotConfirmed:
        return QCoreApplication::translate("NetworkPage", "写入MAC地址未确认：设备未应答搜索");
    case velqor::ops::Ending::Failed:
        break;
    }
    // From here on the ending is a failure. The failures with a wording of their own are tested
    // before the general line, which would otherwise take them too.
    if (outcome.failure == Failure::OldMacAnswers)
        return QCoreApplication::translate("NetworkPage", "写入MAC地址失败：设备仍使用原MAC地址");
    // Worded as "not written" rather than "write failed", since the address was found to belong to
    // another module.
    if (outcome.failure == Failure::NewMacTaken)
        return OutcomeTexts::tr("未写入MAC地址：%1").arg(FailureReason(outcome));
    // FailureReason names only the other module. Here both that answer with the new MAC are named,
    // so the user can tell which two to separate; one that is absent leaves its place blank.
    if (outcome.failure == Failure::NewMacTwice)
        return OutcomeTexts::tr("写入MAC地址失败：两个设备以新MAC地址应答：%1 和 %2")
            .arg(heard ? ModuleLabel(*heard) : QString(),
                 outcome.other ? ModuleLabel(*outcome.other) : QString());
    return OutcomeTexts::tr("写入MAC地址失败：%1").arg(FailureReason(outcome));
}

namespace {

using velqor::modbus::CheckEnding;
using velqor::modbus::CheckRequest;
using velqor::modbus::CheckResult;
using velqor::modbus::WrongField;

QString Milliseconds(std::chrono::microseconds took) {
    // Below a millisecond on a LAN: a tenth of one says more than "0 ms".
    const double ms = static_cast<double>(took.count()) / 1000.0;
    // 2345 µs gives "2.3" and 12600 µs gives "13". The limit is tested before rounding, so 9960 µs
    // still takes the first branch and gives "10.0", while 10000 µs gives "10".
    return ms < 10.0 ? QString::number(ms, 'f', 1) : QString::number(std::llround(ms));
}

QString ExceptionName(uint8_t code) {
    namespace mb = velqor::modbus;
    switch (code) {
    case mb::ILLEGAL_FUNCTION:
        return OutcomeTexts::tr("非法功能");
    case mb::ILLEGAL_DATA_ADDRESS:
        return OutcomeTexts::tr("非法数据地址");
    case mb::ILLEGAL_DATA_VALUE:
        return OutcomeTexts::tr("非法数据值");
    case mb::SERVER_DEVICE_FAILURE:
        return OutcomeTexts::tr("从站设备故障");
    case mb::ACKNOWLEDGE:
        return OutcomeTexts::tr("确认");
    case mb::SERVER_DEVICE_BUSY:
        return OutcomeTexts::tr("从站设备忙");
    case mb::MEMORY_PARITY_ERROR:
        return OutcomeTexts::tr("存储奇偶校验错误");
    case mb::GATEWAY_PATH_UNAVAILABLE:
        return OutcomeTexts::tr("网关路径不可用");
    case mb::GATEWAY_TARGET_NO_RESPONSE:
        return OutcomeTexts::tr("网关目标设备无响应");
    // The caller prints the number beside this name, so an unlisted code can still be identified.
    default:
        return OutcomeTexts::tr("未知异常");
    }
}

QString WrongAnswerText(const std::optional<CheckRequest>& request, const CheckResult& result) {
    switch (result.wrong) {
    case WrongField::Transaction:
        return OutcomeTexts::tr("错误的应答：事务号 %1 不是本次请求的").arg(result.gotTransaction);
    case WrongField::Protocol:
        return OutcomeTexts::tr("错误的应答：协议号不是0");
    case WrongField::Unit:
        // The expected unit comes from the request; with no request to ask, 0 is printed in its
        // place. The function code below is handled alike.
        return OutcomeTexts::tr("错误的应答：来自单元号 %1，而不是 %2")
            .arg(static_cast<int>(result.gotUnit))
            .arg(request ? static_cast<int>(request->unit) : 0);
    case WrongField::Function:
        return OutcomeTexts::tr("错误的应答：功能码 %1，而不是 %2")
            .arg(static_cast<int>(result.gotFunction))
            .arg(request ? static_cast<int>(request->function) : 0);
    case WrongField::Exception:
        return OutcomeTexts::tr("错误的应答：异常码0不是Modbus异常");
    case WrongField::Length:
    // A wrong length and an unnamed field share the wording after the switch, so a wrong answer is
    // never left without a text.
    case WrongField::None:
        break;
    }
    return OutcomeTexts::tr("错误的应答：长度与请求不符");
}

QString NotTriedText(const velqor::ops::NotTried& notTried) {
    using Reason = velqor::ops::NotTried::Reason;
    switch (notTried.reason) {
    case Reason::ClientMode:
        return OutcomeTexts::tr("设备工作在TCP客户端模式，不监听任何端口，未检测");
    case Reason::NoAddress:
        return OutcomeTexts::tr("设备使用DHCP，当前地址未知，未检测");
    // Leaves the switch for the one text that names the address; the two reasons above have no
    // address to show.
    case Reason::UnusableAddress:
        break;
    }
    return OutcomeTexts::tr("未检测：设备的地址 %1 不是设备能有的地址（0.x.x.x、127.x.x.x、"
                            "224.0.0.0 及以上），在此应答的只会是本机或无人")
        .arg(Quad(notTried.address));
}

} // namespace

QString ModbusEndingText(const std::optional<CheckRequest>& request,
                         const velqor::ops::CheckOutcome& outcome) {
    // This test must stay ahead of the next step: made() is dereferenced without a check, which
    // relies on an outcome that was not "not tried" holding a result.
    if (const velqor::ops::NotTried* notTried = outcome.notTried())
        return NotTriedText(*notTried);
    const CheckResult& result = *outcome.made();
    const QString took = Milliseconds(result.took);
    switch (result.ending) {
    case CheckEnding::Answers: {
        QStringList values;
        // Every register value read is listed. With 3000 µs, register 0 and the values 235 and 612
        // the text is "应答，3.0 ms，寄存器 0：235, 612".
        for (const uint16_t value : result.values)
            values << QString::number(value);
        return OutcomeTexts::tr("应答，%1 ms，寄存器 %2：%3")
            .arg(took)
            .arg(request ? request->address : 0)
            .arg(values.join(QStringLiteral(", ")));
    }
    case CheckEnding::Exception:
        return OutcomeTexts::tr("以异常 %1（%2）应答，%3 ms")
            .arg(static_cast<int>(result.exception))
            .arg(ExceptionName(result.exception), took);
    case CheckEnding::Refused:
        return OutcomeTexts::tr("连接被拒绝：此端口无程序监听");
    case CheckEnding::NoAnswer:
        // The time shown is what the check measured, not a configured limit.
        return OutcomeTexts::tr("已连接，但 %1 ms 内无应答").arg(took);
    case CheckEnding::ConnectFailed:
        // strerror may reuse its buffer on a later call and returns text in the local encoding, so
        // it is converted into a QString at once.
        return OutcomeTexts::tr("连接失败：%1")
            .arg(QString::fromLocal8Bit(std::strerror(result.error)));
    case CheckEnding::Closed:
        return OutcomeTexts::tr("服务器未应答就关闭了连接");
    case CheckEnding::WrongAnswer:
        return WrongAnswerText(request, result);
    case CheckEnding::Invalid:
        break;
    }
    return OutcomeTexts::tr("检测请求无法发送");
}

QString ModbusCheckCell(const velqor::ops::ModbusCheckResult& result) {
    // An unchecked result means the records could not be read, so the reason comes from the read's
    // outcome and the check itself is not looked at.
    if (!result.checked())
        return OutcomeTexts::tr("未检测：读取参数失败，%1").arg(FailureReason(result.read));
    return ModbusEndingText(result.request, result.check);
}

QString ModbusCheckLine(const velqor::ops::ModbusCheckResult& result) {
    // The long form needs the request for its host, port and unit. Without one, the cell's text
    // follows the plain prefix, which also covers a failed read.
    if (!result.checked() || !result.request)
        return OutcomeTexts::tr("Modbus-TCP：%1").arg(ModbusCheckCell(result));
    return OutcomeTexts::tr("Modbus-TCP %1:%2 单元号 %3：%4")
        .arg(QString::fromStdString(result.request->host))
        .arg(result.request->port)
        .arg(static_cast<int>(result.request->unit))
        .arg(ModbusEndingText(result.request, result.check));
}
