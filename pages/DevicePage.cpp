#include "DevicePage.h"

#include "MainDialog.h"
#include "MainWindow.h"
#include "ui_DevicePage.h"

#include "protocol/TextParsers.h"
#include "protocol/ValueText.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

using velqor::DeviceParamStore;

namespace {

constexpr int RELAY_ITEMS = 3; // "无", "1", "2"

std::string Utf8(const QString& text) {
    return text.toStdString();
}

// The label beside a control without its colon: it names the field in a refusal.
std::string FieldName(const QLabel* label) {
    QString text = label->text();
    if (text.endsWith(QStringLiteral("：")))
        text.chop(1);
    return Utf8(text);
}

} // namespace

DevicePage::DevicePage(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::DevicePage>()),
      m_list(velqor::StandardDeviceParamList()) {
    setObjectName(QStringLiteral("devicePage"));
    m_ui->setupUi(this);

    m_floats = {{
        {m_ui->tempUpperEdit, m_ui->tempUpperLabel, velqor::PARAM_TEMP_UPPER},
        {m_ui->tempLowerEdit, m_ui->tempLowerLabel, velqor::PARAM_TEMP_LOWER},
        {m_ui->tempHysteresisEdit, m_ui->tempHysteresisLabel, velqor::PARAM_TEMP_HYST},
        {m_ui->humUpperEdit, m_ui->humUpperLabel, velqor::PARAM_HUM_UPPER},
        {m_ui->humLowerEdit, m_ui->humLowerLabel, velqor::PARAM_HUM_LOWER},
        {m_ui->humHysteresisEdit, m_ui->humHysteresisLabel, velqor::PARAM_HUM_HYST},
        {m_ui->tempCalibrationEdit, m_ui->tempCalibrationLabel, velqor::PARAM_TEMP_CALIB},
        {m_ui->humCalibrationEdit, m_ui->humCalibrationLabel, velqor::PARAM_HUM_CALIB},
    }};
    m_relays = {{
        {m_ui->tempUpperRelayCombo, velqor::PARAM_TEMP_UPPER_RELAY},
        {m_ui->tempLowerRelayCombo, velqor::PARAM_TEMP_LOWER_RELAY},
        {m_ui->humUpperRelayCombo, velqor::PARAM_HUM_UPPER_RELAY},
        {m_ui->humLowerRelayCombo, velqor::PARAM_HUM_LOWER_RELAY},
    }};

    connect(m_ui->readButton, &QPushButton::clicked, this, [this] { onReadClicked(); });
    connect(m_ui->writeButton, &QPushButton::clicked, this, [this] { onWriteClicked(); });
}

DevicePage::~DevicePage() = default;

std::optional<InputRefusal> DevicePage::controlsToStore(DeviceParamStore& store) {
    DeviceParamStore next = store;

    const auto address = velqor::ParseStrictInteger(Utf8(m_ui->modbusAddressEdit->text()), 0, 255);
    if (!address)
        return InputRefusal{m_ui->modbusAddressEdit,
                            "不合格的" + FieldName(m_ui->modbusAddressLabel) + "!!!\r\n"};
    next.modbusAddress = static_cast<uint8_t>(*address);

    for (size_t i = 0; i < m_floats.size(); ++i) {
        const FloatControl& control = m_floats[i];
        const QString text = control.edit->text();
        float value = 0.0f;
        if (m_shown[i] && m_shown[i]->text == text) {
            value = m_shown[i]->value;
        } else {
            const auto parsed = velqor::ParseStrictDecimal(Utf8(text));
            // Too large for a float: it would go out as infinity.
            if (!parsed || !std::isfinite(static_cast<float>(*parsed))) {
                return InputRefusal{control.edit,
                                    "不合格的数值: " + FieldName(control.label) + "!!!\r\n"};
            }
            value = static_cast<float>(*parsed);
        }
        *next.floatField(control.id) = value;
    }

    for (const auto& [combo, id] : m_relays)
        *next.byteField(id) = static_cast<uint8_t>(combo->currentIndex()); // none: 255

    store = next;
    // The texts now stand for what the store holds.
    for (size_t i = 0; i < m_floats.size(); ++i)
        m_shown[i] = ShownValue{m_floats[i].edit->text(), *store.floatField(m_floats[i].id)};
    return std::nullopt;
}

void DevicePage::storeToControls(const DeviceParamStore& store) {
    m_ui->modbusAddressEdit->setText(QString::number(store.modbusAddress));
    for (size_t i = 0; i < m_floats.size(); ++i) {
        const FloatControl& control = m_floats[i];
        const float value = *store.floatField(control.id);
        control.edit->setText(QString::fromStdString(velqor::FormatParamFloat(value)));
        m_shown[i] = ShownValue{control.edit->text(), value};
    }
    for (const auto& [combo, id] : m_relays) {
        const int position = *store.byteField(id);
        combo->setCurrentIndex(position < RELAY_ITEMS ? position : -1);
    }
}

void DevicePage::onReadClicked() {
    if (!MainDialog)
        return;
    velqor::ConfigState& state = MainDialog->state();
    const auto frame = velqor::EncodeDeviceParamRequest(
        state.selectedDeviceMac, velqor::PARAM_OP_READ, m_list, state.deviceParamStore);
    InfoLog& log = MainDialog->infoLog();
    log.clear();
    log.append("读取设备参数...\r\n");
    MainDialog->broadcastFrame(frame);
    log.refresh();
}

void DevicePage::onWriteClicked() {
    if (!MainDialog)
        return;
    velqor::ConfigState& state = MainDialog->state();
    if (const auto refusal = controlsToStore(state.deviceParamStore)) {
        ReportRefusal(*refusal);
        return;
    }
    MainDialog->broadcastFrame(velqor::EncodeDeviceParamRequest(
        state.selectedDeviceMac, velqor::PARAM_OP_WRITE, m_list, state.deviceParamStore));
    InfoLog& log = MainDialog->infoLog();
    log.clear();
    log.append("设置参数... \r\n");
    log.refresh();
}

void DevicePage::onDeviceParamReply(velqor::DeviceParamReplyKind kind,
                                    const DeviceParamStore& store) {
    if (!MainDialog)
        return;
    InfoLog& log = MainDialog->infoLog();
    switch (kind) {
    case velqor::DeviceParamReplyKind::ReadCompleted:
        storeToControls(store);
        log.append("读取设备参数成功！\r\n");
        log.refresh();
        break;
    case velqor::DeviceParamReplyKind::WriteAcknowledged:
        log.append("下载设备参数成功！\r\n");
        log.refresh();
        break;
    }
}
