#include "DevicePage.h"

#include "ui_DevicePage.h"

#include "ConfigExchange.h"
#include "TextParsers.h"
#include "ValueChecks.h"
#include "ValueText.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

using velqor::DeviceParamStore;

namespace {

std::string Utf8(const QString& text) {
    return text.toStdString();
}

// The label beside a control without its colon: it names the field in a refusal.
QString FieldName(const QLabel* label) {
    QString text = label->text();
    for (const QString& colon : {QStringLiteral("："), QStringLiteral(":")})
        if (text.endsWith(colon))
            text.chop(colon.size());
    return text.trimmed();
}

QString OddityText(velqor::ParamOddity oddity) {
    switch (oddity) {
    case velqor::ParamOddity::TempLowerAboveUpper:
        return DevicePage::tr("温度下限值高于温度上限值");
    case velqor::ParamOddity::HumLowerAboveUpper:
        return DevicePage::tr("湿度下限值高于湿度上限值");
    case velqor::ParamOddity::NegativeTempHysteresis:
        return DevicePage::tr("温度回差值为负数");
    case velqor::ParamOddity::NegativeHumHysteresis:
        return DevicePage::tr("湿度回差值为负数");
    case velqor::ParamOddity::HumUpperOutOfRange:
        return DevicePage::tr("湿度上限值不在0到100之间");
    case velqor::ParamOddity::HumLowerOutOfRange:
        return DevicePage::tr("湿度下限值不在0到100之间");
    }
    return {};
}

template <typename Control>
Control* Find(const QWidget& page, std::string_view key, const char* suffix) {
    auto* control = page.findChild<Control*>(
        QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size())) +
        QLatin1String(suffix));
    Q_ASSERT_X(control, "DevicePage", "every catalogue parameter has its controls");
    return control;
}

} // namespace

DevicePage::DevicePage(PageHost& host, QWidget* parent)
    : QWidget(parent), m_host(host), m_ui(std::make_unique<Ui::DevicePage>()) {
    setObjectName(QStringLiteral("devicePage"));
    m_ui->setupUi(this);

    for (const velqor::DeviceParamInfo& param : velqor::DEVICE_PARAMS) {
        ParamControls controls;
        controls.param = &param;
        if (param.relay) {
            controls.relay = Find<QComboBox>(*this, param.key, "Combo");
        } else {
            controls.edit = Find<QLineEdit>(*this, param.key, "Edit");
            controls.label = Find<QLabel>(*this, param.key, "Label");
        }
        m_controls.push_back(controls);
    }

    connect(m_ui->readButton, &QPushButton::clicked, this, [this] { onReadClicked(); });
    connect(m_ui->writeButton, &QPushButton::clicked, this, [this] { onWriteClicked(); });
}

DevicePage::~DevicePage() = default;

std::optional<InputRefusal> DevicePage::controlsToStore(DeviceParamStore& store) {
    DeviceParamStore next = store;
    // The Modbus address is checked first: it stands at the top of the page.
    for (const ParamControls& c : m_controls) {
        if (c.relay || c.param->floatMember)
            continue;
        const auto value = velqor::ParseStrictInteger(Utf8(c.edit->text()), 0, 255);
        if (!value)
            return InputRefusal{c.edit, InfoLine(tr("不合格的%1!!!").arg(FieldName(c.label)))};
        next.*c.param->byteMember = static_cast<uint8_t>(*value);
    }
    for (const ParamControls& c : m_controls) {
        if (!c.param->floatMember)
            continue;
        const QString text = c.edit->text();
        float value = 0.0f;
        if (c.shown && c.shown->first == text) {
            value = c.shown->second;
        } else {
            const auto parsed = velqor::ParseStrictDecimal(Utf8(text));
            // Too large for a float: it would go out as infinity.
            if (!parsed || !std::isfinite(static_cast<float>(*parsed)))
                return InputRefusal{c.edit,
                                    InfoLine(tr("不合格的数值: %1!!!").arg(FieldName(c.label)))};
            value = static_cast<float>(*parsed);
        }
        next.*c.param->floatMember = value;
    }
    for (const ParamControls& c : m_controls)
        if (c.relay)
            next.*c.param->byteMember = static_cast<uint8_t>(c.relay->currentIndex()); // none: 255

    store = next;
    // The texts now stand for what the store holds.
    for (ParamControls& c : m_controls)
        if (c.param->floatMember)
            c.shown.emplace(c.edit->text(), store.*c.param->floatMember);
    return std::nullopt;
}

void DevicePage::storeToControls(const DeviceParamStore& store) {
    for (ParamControls& c : m_controls) {
        if (c.relay) {
            const int position = store.*c.param->byteMember;
            c.relay->setCurrentIndex(position < velqor::RELAY_CHOICES ? position : -1);
        } else if (c.param->floatMember) {
            const float value = store.*c.param->floatMember;
            c.edit->setText(QString::fromStdString(velqor::FormatParamFloat(value)));
            c.shown.emplace(c.edit->text(), value);
        } else {
            c.edit->setText(QString::number(store.*c.param->byteMember));
        }
    }
}

void DevicePage::onReadClicked() {
    if (RefuseWithoutChosenModule(m_host))
        return;
    InfoArea& info = m_host.info();
    info.clear();
    info.append(InfoLine(tr("读取设备参数...")));
    m_host.exchange().readDeviceParams(m_host.exchange().state().selectedDeviceMac);
    info.refresh();
}

void DevicePage::onWriteClicked() {
    if (RefuseWithoutChosenModule(m_host))
        return;
    velqor::exchange::ModuleState& state = m_host.exchange().state();
    // A write carries all thirteen values: every one must be this module's.
    if (!state.deviceParamsAreChosenModules()) {
        ReportRefusal({nullptr, InfoLine(tr("请先读取所选设备的全部设备参数"))}, m_host.info());
        return;
    }
    DeviceParamStore next = state.deviceParamStore;
    if (const auto refusal = controlsToStore(next)) {
        ReportRefusal(*refusal, m_host.info());
        return;
    }
    if (const auto odd = velqor::OddDeviceParams(next); !odd.empty()) {
        QString question = tr("以下数值不常见：") + QLatin1Char('\n');
        for (velqor::ParamOddity oddity : odd)
            question += QStringLiteral("  %1\n").arg(OddityText(oddity));
        question += tr("仍要写入吗？");
        if (!m_host.confirm(question)) {
            ReportCancelled(m_host.info());
            return;
        }
    }
    state.deviceParamStore = next;
    m_host.exchange().writeDeviceParams(state.selectedDeviceMac, state.deviceParamStore);
    InfoArea& info = m_host.info();
    info.clear();
    info.append(InfoLine(tr("设置参数... ")));
    info.refresh();
}

void DevicePage::onRequestEnded(const velqor::exchange::RequestOutcome& outcome) {
    using velqor::exchange::RequestKind;
    const velqor::exchange::ModuleState& state = m_host.exchange().state();
    InfoArea& info = m_host.info();
    switch (outcome.kind) {
    case RequestKind::ReadDeviceParams:
        if (outcome.mac != state.selectedDeviceMac)
            return;
        if (!outcome.reply) {
            info.append(InfoLine(tr("读取设备参数失败：设备无应答")));
            break;
        }
        storeToControls(state.deviceParamStore);
        info.append(InfoLine(tr("读取设备参数成功！")));
        if (!state.deviceParamsAreChosenModules())
            info.append(InfoLine(tr("设备只报告了部分参数，其余数值不是此设备的，不能写入")));
        break;
    case RequestKind::WriteDeviceParams:
        info.append(InfoLine(outcome.reply ? tr("下载设备参数成功！")
                                           : tr("下载设备参数失败：设备无应答")));
        break;
    default:
        return;
    }
    info.refresh();
}
