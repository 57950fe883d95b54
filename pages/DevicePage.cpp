/*
 * Shows the chosen module's device parameters, reads and writes them, and opens the calibration
 * assistant. The values live in the host's ChosenModule, whose deviceParamsFrom tells which module
 * they belong to; a write from the page or from the assistant demands that this is the chosen one.
 * A read ends in readEnded, which merges the reported values and fills the controls; a write
 * passes CheckDeviceParams, runs as a WriteOp and ends in writeEnded. Another module may be chosen
 * before an operation ends, so each carries the MAC it began with and compares it at its end.
 */
#include "DevicePage.h"

#include "ui_DevicePage.h"

#include "CalibrationDialog.h"
#include "ReasonText.h"

#include "ModbusCheckOp.h"
#include "ProfileReads.h"
#include "Readings.h"
#include "TextParsers.h"
#include "ValueChecks.h"
#include "ValueRules.h"
#include "ValueText.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

using velqor::DeviceParamStore;
using velqor::ops::Part;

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

// The parameters the module reported, into store; the others stay as they were.
void TakeReported(const velqor::ops::PartValues& values, DeviceParamStore& store) {
    // The catalogue describes each parameter by a pointer to its member in the store, a float or a
    // byte, so this loop needs no code per parameter.
    for (const velqor::DeviceParamInfo& param : velqor::DEVICE_PARAMS) {
        if (std::find(values.reported.begin(), values.reported.end(), param.id) ==
            values.reported.end())
            continue;
        if (param.floatMember)
            store.*param.floatMember = values.store.*param.floatMember;
        else
            store.*param.byteMember = values.store.*param.byteMember;
    }
}

// Shows a relay link: the entry of its value, or for a value no entry stands
// for an entry of its own after the three, so that it is seen and goes back
// as it came.
void ShowRelay(QComboBox& combo, uint8_t value) {
    // Drops the extra entry an earlier value left behind. This keeps the combo at its fixed
    // choices and puts a new extra entry at index RELAY_CHOICES, which the last line selects.
    while (combo.count() > velqor::RELAY_CHOICES)
        combo.removeItem(combo.count() - 1);
    if (velqor::IsRelayChoice(value)) {
        combo.setCurrentIndex(value);
        return;
    }
    // The value is kept as item data, since the index does not tell it: with three choices, a
    // value of 7 becomes the entry at index 3, and controlsToStore reads the 7 back from the data.
    combo.addItem(DevicePage::tr("值 %1").arg(static_cast<int>(value)), value);
    combo.setCurrentIndex(velqor::RELAY_CHOICES);
}

// Ties a catalogue key to a widget of the form by object name: the key "humUpper" with the suffix
// "Edit" looks for "humUpperEdit". Renaming either side breaks the link, which only the assertion
// reports, and only in builds that have assertions on; elsewhere the result is null.
template <typename Control>
Control* Find(const QWidget& page, std::string_view key, const char* suffix) {
    // The length is passed on because a string_view need not end in a null character.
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
        // A relay has a combo and neither edit nor label. It can never be refused as malformed, so
        // no field name is needed for a message.
        if (param.relay) {
            controls.relay = Find<QComboBox>(*this, param.key, "Combo");
        } else {
            controls.edit = Find<QLineEdit>(*this, param.key, "Edit");
            controls.label = Find<QLabel>(*this, param.key, "Label");
        }
        m_controls.push_back(controls);
    }

    // Nothing can be typed until a read has filled the controls; readEnded enables them.
    setValuesEnabled(false);
    connect(m_ui->readButton, &QPushButton::clicked, this, [this] { onReadClicked(); });
    connect(m_ui->writeButton, &QPushButton::clicked, this, [this] { onWriteClicked(); });
    m_calibrateButton = new QPushButton(tr("校准..."), this);
    m_calibrateButton->setObjectName(QStringLiteral("calibrateButton"));
    m_calibrateButton->setAccessibleName(tr("校准"));
    m_calibrateButton->setAutoDefault(false);
    m_ui->buttonsLayout->insertWidget(m_ui->buttonsLayout->indexOf(m_ui->writeButton) + 1,
                                      m_calibrateButton);
    // The button is made after setupUi, so it would come last in the tab order rather than after
    // the write button beside it.
    setTabOrder(m_ui->writeButton, m_calibrateButton);
    connect(m_calibrateButton, &QPushButton::clicked, this, [this] { onCalibrateClicked(); });
}

// Defined here because unique_ptr needs the complete Ui::DevicePage to delete it.
DevicePage::~DevicePage() = default;

void DevicePage::setValuesEnabled(bool enabled) {
    for (const ParamControls& c : m_controls) {
        if (c.edit)
            c.edit->setEnabled(enabled);
        if (c.relay)
            c.relay->setEnabled(enabled);
    }
}

std::optional<InputRefusal> DevicePage::controlsToStore(DeviceParamStore& store) {
    // All values are gathered in a copy, so a refusal halfway leaves the caller's store as it was.
    // The three passes take the byte edits, the floats and the relays; the first bad text met ends
    // the check and is the one reported.
    DeviceParamStore next = store;
    // The Modbus address is checked first: it stands at the top of the page.
    for (const ParamControls& c : m_controls) {
        if (c.relay || c.param->floatMember)
            continue;
        const auto value =
            velqor::ops::TypedWholeNumber(Utf8(c.edit->text()), velqor::ops::BYTE_RULE);
        if (!value)
            return InputRefusal{c.edit, InfoLine(tr("不合格的%1!!!").arg(FieldName(c.label))),
                                velqor::ops::BYTE_RULE};
        // The cast loses nothing, as BYTE_RULE admits 0 to 255 only: 256 has already been refused.
        next.*c.param->byteMember = static_cast<uint8_t>(*value);
    }
    for (const ParamControls& c : m_controls) {
        if (!c.param->floatMember)
            continue;
        const QString text = c.edit->text();
        float value = 0.0f;
        // The text may be a rounded form of the float. While it reads as it was shown, the exact
        // float goes back instead of the parsed text, so writing one parameter does not slightly
        // change the others.
        if (c.shown && c.shown->first == text) {
            value = c.shown->second;
        } else {
            const auto held = velqor::ops::TypedDecimal(Utf8(text));
            if (!held)
                return InputRefusal{c.edit,
                                    InfoLine(tr("不合格的数值: %1!!!").arg(FieldName(c.label))),
                                    velqor::ops::DECIMAL_RULE};
            value = *held;
        }
        next.*c.param->floatMember = value;
    }
    for (const ParamControls& c : m_controls) {
        // No entry shown yet (nothing read): the value stays as the store has it.
        const int index = c.relay ? c.relay->currentIndex() : -1;
        if (index < 0)
            continue;
        // For the fixed choices the index is itself the value; the extra entry that ShowRelay adds
        // carries its value as item data.
        next.*c.param->byteMember = index < velqor::RELAY_CHOICES
                                        ? static_cast<uint8_t>(index)
                                        : static_cast<uint8_t>(c.relay->itemData(index).toUInt());
    }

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
            ShowRelay(*c.relay, store.*c.param->byteMember);
        } else if (c.param->floatMember) {
            const float value = store.*c.param->floatMember;
            c.edit->setText(QString::fromStdString(velqor::FormatParamFloat(value)));
            // Remembers the text as the edit gives it back, not as it was formatted, since
            // controlsToStore compares with the edit's own text.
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
    // Added before the read starts, so that the line reporting its end comes after it.
    info.append(InfoLine(tr("读取设备参数...")));
    read();
    info.refresh();
}

void DevicePage::read() {
    const ChosenModule& state = m_host.chosen();
    if (!state.moduleChosen())
        return;
    // Copied, not referred to: selectedDeviceMac changes as soon as another row is chosen, and
    // readEnded must compare with the module this read was for.
    const velqor::Mac mac = state.selectedDeviceMac;
    m_read = std::make_unique<velqor::ops::ReadOp>(
        m_host.exchange(), Part::Device, mac,
        [this, mac](const velqor::ops::Outcome& outcome, const velqor::ops::PartValues& values) {
            readEnded(mac, outcome, values);
        });
    m_read->start();
}

void DevicePage::readEnded(const velqor::Mac& mac, const velqor::ops::Outcome& outcome,
                           const velqor::ops::PartValues& values) {
    ChosenModule& state = m_host.chosen();
    // An answer for a module no longer chosen is dropped, or its values would be merged into the
    // store and shown as those of the chosen one.
    if (mac != state.selectedDeviceMac)
        return;
    InfoArea& info = m_host.info();
    if (!outcome.done()) {
        // Once set, the mark outlasts later outcomes; choosing a module clears it.
        state.sharedMac = state.sharedMac || outcome.failure == velqor::ops::Failure::SharedMac;
        info.append(InfoLine(ReadFailedLine(Part::Device, outcome)));
        info.refresh();
        return;
    }
    // A partial read leaves earlier values in the store: the store is this
    // module's only if the read carried every parameter, or if the earlier
    // values came from this module too.
    TakeReported(values, state.deviceParamStore);
    // Say the store holds thirteen values of module A and module B reports five. The store is then
    // a mix of five and eight, so the owner is cleared and writing is refused until a complete
    // read. Had the other eight come from B earlier, the owner would stay B.
    if (values.complete())
        state.deviceParamsFrom = mac;
    else if (state.deviceParamsFrom != mac)
        state.deviceParamsFrom.reset();
    storeToControls(state.deviceParamStore);
    setValuesEnabled(true);
    info.append(InfoLine(tr("读取设备参数成功！")));
    if (!state.deviceParamsAreChosenModules())
        info.append(InfoLine(tr("设备只报告了部分参数，其余数值不是此设备的，不能写入")));
    info.refresh();
}

void DevicePage::onWriteClicked() {
    if (RefuseUnlessChosenModuleWritable(m_host))
        return;
    ChosenModule& state = m_host.chosen();
    // A write carries all thirteen values: every one must be this module's.
    if (!state.deviceParamsAreChosenModules()) {
        ReportRefusal({nullptr, InfoLine(tr("请先读取所选设备的全部设备参数"))}, m_host.info());
        return;
    }
    DeviceParamStore next = state.deviceParamStore;
    // Works on the copy, so a refused text or a cancelled question leaves the shared store
    // untouched.
    if (const auto refusal = controlsToStore(next)) {
        ReportRefusal(*refusal, m_host.info());
        return;
    }
    if (const velqor::ops::Findings findings =
            velqor::ops::CheckDeviceParams(next, state.deviceParamStore);
        !findings.empty()) {
        if (!confirmUnusual(findings)) {
            ReportCancelled(m_host.info());
            return;
        }
    }
    // Only now, because CheckDeviceParams had to compare with the values held before. From here
    // the store has the wanted values; writeEnded puts the read-back in their place when that is
    // trusted and complete.
    state.deviceParamStore = next;
    const velqor::Mac mac = state.selectedDeviceMac;
    velqor::ops::PartValues wanted;
    wanted.store = next;
    m_write = std::make_unique<velqor::ops::WriteOp>(
        m_host.exchange(), Part::Device, mac, std::move(wanted),
        [this, mac](const velqor::ops::WriteResult& result) { writeEnded(mac, result); });
    InfoArea& info = m_host.info();
    info.clear();
    info.append(InfoLine(tr("设置参数... ")));
    m_write->start();
    info.refresh();
}

bool DevicePage::confirmUnusual(const velqor::ops::Findings& findings) {
    // Every device rule is a question: one question lists them all.
    QString question = tr("以下数值不常见：") + QLatin1Char('\n');
    for (const velqor::ops::Finding& finding : findings)
        question += QStringLiteral("  %1\n").arg(FindingText(finding));
    question += tr("仍要写入吗？");
    return m_host.confirm(question);
}

void DevicePage::onCalibrateClicked() {
    if (RefuseUnlessChosenModuleWritable(m_host))
        return;
    ChosenModule& state = m_host.chosen();
    // Where it listens is in its network record; what it holds, in its parameters.
    if (!state.deviceParamsAreChosenModules() || !state.netRecordIsChosenModules()) {
        ReportRefusal({nullptr, InfoLine(tr("请先读取所选设备的网络参数和全部设备参数"))},
                      m_host.info());
        return;
    }
    // The dialog is a child of the page and deletes itself on closing, so finding one means it is
    // still open; a second is not made.
    if (findChild<CalibrationDialog*>())
        return;
    const velqor::formats::ReadingProfile& profile = m_host.readingProfile();
    // Only the profile's first read serves to work out where to connect; front() needs the profile
    // to give at least one. The dialog gets the whole profile for its samples.
    const velqor::modbus::PollRead first = velqor::modbus::ProfileReads(profile).front();
    const velqor::ops::ModbusTarget target = velqor::ops::ModbusTargetOf(
        state.netParamRecord, state.deviceParamStore,
        {first.function, first.address, first.count, velqor::modbus::DEFAULT_TIMEOUT},
        state.chosen->address);
    if (!target.request) {
        ReportRefusal(
            {nullptr,
             InfoLine(tr("无法校准：%1").arg(ModbusEndingText(std::nullopt, target.notTried)))},
            m_host.info());
        return;
    }
    // The callback may hold this page's pointer because the page owns the dialog. The MAC is
    // copied as it stands on opening, so writeCalibration can tell if the choice has changed
    // since.
    auto* dialog = new CalibrationDialog(
        velqor::ops::PollTargetOf(*target.request, profile), profile, m_host.readingPeriod(),
        {state.deviceParamStore.tempCalib, state.deviceParamStore.humCalib},
        [this, mac = state.selectedDeviceMac](std::optional<float> temperature,
                                              std::optional<float> humidity,
                                              std::function<void(bool)> done) {
            writeCalibration(mac, temperature, humidity, std::move(done));
        },
        this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Returns at once, unlike exec, so the samples, the write and its read-back all arrive through
    // the normal event loop.
    dialog->open();
}

// Each way out must call done: the dialog counts as busy, with its buttons off, until it hears the
// result. An empty optional leaves that calibration value as the store has it.
void DevicePage::writeCalibration(const velqor::Mac& mac, std::optional<float> temperature,
                                  std::optional<float> humidity, std::function<void(bool)> done) {
    ChosenModule& state = m_host.chosen();
    // Another module may have been chosen while the dialog was open: its values are not this one's.
    if (!state.deviceParamsAreChosenModules() || state.selectedDeviceMac != mac ||
        state.sharedMac) {
        ReportRefusal({nullptr, InfoLine(tr("请先读取所选设备的全部设备参数"))}, m_host.info());
        done(false);
        return;
    }
    // Starts from the store and not from the edits, so values typed on the page but not yet
    // written do not slip in with the calibration.
    DeviceParamStore next = state.deviceParamStore;
    if (temperature)
        next.tempCalib = *temperature;
    if (humidity)
        next.humCalib = *humidity;
    // The same questions as any other write of these values.
    if (const velqor::ops::Findings findings =
            velqor::ops::CheckDeviceParams(next, state.deviceParamStore);
        !findings.empty()) {
        if (!confirmUnusual(findings)) {
            ReportCancelled(m_host.info());
            done(false);
            return;
        }
    }
    state.deviceParamStore = next;
    // Makes the page show what is being written; texts typed but not written are replaced.
    storeToControls(next);
    velqor::ops::PartValues wanted;
    wanted.store = next;
    m_write = std::make_unique<velqor::ops::WriteOp>(
        m_host.exchange(), Part::Device, mac, std::move(wanted),
        [this, mac, done = std::move(done)](const velqor::ops::WriteResult& result) {
            // The shared state is settled before done, which on success sends the dialog on to its
            // second reading.
            writeEnded(mac, result);
            done(result.outcome.done());
        });
    InfoArea& info = m_host.info();
    info.clear();
    info.append(InfoLine(tr("写入校准值... ")));
    m_write->start();
    info.refresh();
}

void DevicePage::writeEnded(const velqor::Mac& mac, const velqor::ops::WriteResult& result) {
    using velqor::ops::Failure;
    const velqor::ops::Outcome& outcome = result.outcome;
    ChosenModule& state = m_host.chosen();
    const bool chosen = state.moduleChosen() && state.selectedDeviceMac == mac;
    const bool readBack = result.readBackTrusted();
    // Only a trusted read-back with every parameter may replace the store and name this module its
    // owner; a partial one would leave a mix.
    if (chosen && readBack && result.readBack.complete()) {
        // What the module holds now, as its read-back said.
        state.deviceParamStore = result.readBack.store;
        state.deviceParamsFrom = mac;
        // After a failed write the edits still show what was wanted, so they are filled again with
        // what the module really holds. After a good one the texts stay.
        if (!outcome.done())
            storeToControls(state.deviceParamStore);
    }
    if (chosen && outcome.failure == Failure::SharedMac)
        state.sharedMac = true;
    InfoArea& info = m_host.info();
    // Reported even when another module is chosen by now, unlike the end of a read: the write was
    // asked for and its outcome still matters.
    info.append(InfoLine(WriteEndedLine(Part::Device, outcome)));
    info.refresh();
}
