/*
 * Walks a technician through one correction: sample, enter references, write, sample again and
 * compare. startReading makes a poller, and a timer brings its ended samples to takeSamples, which
 * calls endReading once enough are fresh or too many were tried. endReading turns the samples into
 * a mean per quantity, and showNewValues derives from mean and reference the values that
 * onWriteClicked hands to the write callback. When that reports success, startReading runs again
 * as Step::After and the second mean is judged against the reference. In the paired arrays index 0
 * is temperature and index 1 humidity.
 */
#include "CalibrationDialog.h"

#include "ReasonText.h"

#include "ProfileReads.h"
#include "ReadingLog.h"
#include "Readings.h"

#include "TextParsers.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace {

QLabel* PlainLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // QLabel would otherwise guess whether a text is rich text; this way an error message or a
    // unit that holds markup shows as it is.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QString Number(double value) {
    return QString::fromStdString(velqor::formats::ReadingText(value));
}

} // namespace

CalibrationDialog::CalibrationDialog(velqor::modbus::PollTarget target,
                                     velqor::formats::ReadingProfile profile,
                                     std::chrono::milliseconds period, Current current, Write write,
                                     QWidget* parent)
    : QDialog(parent), m_target(std::move(target)), m_profile(std::move(profile)), m_period(period),
      m_current(current), m_write(std::move(write)) {
    setObjectName(QStringLiteral("calibrationDialog"));
    setWindowTitle(tr("校准"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    m_samples = new QSpinBox(this);
    m_samples->setObjectName(QStringLiteral("samplesSpin"));
    m_samples->setRange(1, static_cast<int>(velqor::ops::MAX_CALIBRATION_SAMPLES));
    m_samples->setValue(static_cast<int>(velqor::ops::DEFAULT_CALIBRATION_SAMPLES));
    m_samples->setAccessibleName(tr("样本数"));
    m_readButton = new QPushButton(tr("读取样本"), this);
    m_readButton->setObjectName(QStringLiteral("readSamplesButton"));
    // Push buttons in a QDialog are auto-default, so without this Enter in one of the edits could
    // click one and start a reading or a write.
    m_readButton->setAutoDefault(false);
    m_readButton->setAccessibleName(tr("读取样本"));
    auto* samplesRow = new QHBoxLayout;
    samplesRow->addWidget(m_samples);
    samplesRow->addWidget(m_readButton);
    form->addRow(tr("样本数"), samplesRow);

    m_statsLabel = PlainLabel(this, "sampleStatsLabel");
    layout->addWidget(m_statsLabel);

    auto* references = new QFormLayout;
    layout->addLayout(references);
    const char* names[2][3] = {{"tempReferenceEdit", "tempToleranceEdit", "tempResultLabel"},
                               {"humReferenceEdit", "humToleranceEdit", "humResultLabel"}};
    const QString referenceLabels[2] = {tr("温度参考值"), tr("湿度参考值")};
    const QString toleranceLabels[2] = {tr("温度容差"), tr("湿度容差")};
    const double tolerances[2] = {velqor::ops::DEFAULT_TEMP_TOLERANCE,
                                  velqor::ops::DEFAULT_HUM_TOLERANCE};
    for (size_t q = 0; q < 2; ++q) {
        Quantity& quantity = m_quantities[q];
        quantity.reference = new QLineEdit(this);
        quantity.reference->setObjectName(QString::fromLatin1(names[q][0]));
        quantity.reference->setAccessibleName(referenceLabels[q]);
        quantity.reference->setPlaceholderText(tr("不校准"));
        quantity.tolerance = new QLineEdit(Number(tolerances[q]), this);
        quantity.tolerance->setObjectName(QString::fromLatin1(names[q][1]));
        quantity.tolerance->setAccessibleName(toleranceLabels[q]);
        references->addRow(QStringLiteral("%1 (%2)").arg(referenceLabels[q], unit(q)),
                           quantity.reference);
        references->addRow(QStringLiteral("%1 (%2)").arg(toleranceLabels[q], unit(q)),
                           quantity.tolerance);
        // Made here with its quantity, but laid out below the write button and the result line,
        // where the second reading is reported.
        quantity.result = PlainLabel(this, names[q][2]);
        // Only the reference feeds the new value, so the tolerance is not connected; it is looked
        // at on write and after the second reading. showNewValues uses m_valuesLabel and
        // m_writeButton, which are made below this loop, so no reference text may be set before
        // they exist.
        connect(quantity.reference, &QLineEdit::textChanged, this, [this] { showNewValues(); });
    }

    m_valuesLabel = PlainLabel(this, "calibrationValuesLabel");
    layout->addWidget(m_valuesLabel);
    m_writeButton = new QPushButton(tr("写入并验证"), this);
    m_writeButton->setObjectName(QStringLiteral("writeCalibrationButton"));
    m_writeButton->setAutoDefault(false);
    m_writeButton->setAccessibleName(tr("写入并验证"));
    m_writeButton->setEnabled(false);
    layout->addWidget(m_writeButton);
    m_resultLabel = PlainLabel(this, "calibrationResultLabel");
    layout->addWidget(m_resultLabel);
    for (const Quantity& quantity : m_quantities)
        layout->addWidget(quantity.result);
    auto* close = new QPushButton(tr("关闭"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoDefault(false);
    layout->addWidget(close, 0, Qt::AlignRight);

    // An eighth of the period, held between 10 and 100 ms: a period of 400 ms is looked at every
    // 50 ms, while 1000 ms would give 125 and is cut to 100.
    m_timer = new QTimer(this);
    // Samples end at most once a period: a few looks per period keep the dialog current.
    m_timer->setInterval(
        std::clamp(m_period / 8, std::chrono::milliseconds(10), std::chrono::milliseconds(100)));
    connect(m_timer, &QTimer::timeout, this, [this] { takeSamples(); });
    connect(m_readButton, &QPushButton::clicked, this, [this] { startReading(Step::Before); });
    connect(m_writeButton, &QPushButton::clicked, this, [this] { onWriteClicked(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    showNewValues();
}

// Ends the polling while the rest of the dialog still stands. m_poller is also declared last, so
// the order of the members would drop it first too.
CalibrationDialog::~CalibrationDialog() {
    m_poller.reset();
}

QString CalibrationDialog::unit(size_t quantity) const {
    return QString::fromStdString(quantity == 0 ? m_profile.temperature.unit
                                                : m_profile.humidity.unit);
}

// Empty when the text is not a strict decimal. For a reference this means the quantity is left
// uncalibrated; for the tolerance of a quantity about to be written, it stops the write.
std::optional<double> CalibrationDialog::number(QLineEdit* edit) const {
    return velqor::ParseStrictDecimal(edit->text().toStdString());
}

void CalibrationDialog::startReading(Step step) {
    m_step = step;
    // The count is fixed for the whole set here, so takeSamples and the messages work from one
    // target whatever the spin box shows later.
    m_wanted = static_cast<size_t>(m_samples->value());
    m_taken = 0;
    for (auto& values : m_values)
        values.clear();
    m_lastWhy.clear();
    velqor::modbus::PollerOptions options;
    options.poll.period = m_period;
    // Caps the wait for an answer at one period: with a period of 1 s, a timeout of 3 s becomes 1
    // s, and a shorter one stays.
    options.poll.timeout = std::min(options.poll.timeout, m_period);
    options.ringSamples = 1;
    m_poller = std::make_unique<velqor::modbus::ReadingPoller>(
        std::vector<velqor::modbus::PollTarget>{m_target}, options);
    std::string error;
    if (!m_poller->start(&error)) {
        // busy() takes the mere existence of a poller as a reading under way, so one that did not
        // start must not be kept.
        m_poller.reset();
        m_resultLabel->setText(tr("无法读取：%1").arg(QString::fromStdString(error)));
        return;
    }
    m_readButton->setEnabled(false);
    m_writeButton->setEnabled(false);
    m_samples->setEnabled(false);
    m_resultLabel->setText(tr("读取中：0/%1...").arg(m_wanted));
    m_timer->start();
}

void CalibrationDialog::takeSamples() {
    if (!m_poller)
        return;
    for (const auto& fresh : m_poller->takeNew()) {
        ++m_taken;
        const velqor::modbus::Reading reading =
            velqor::modbus::DecodeReading(m_profile, fresh.sample);
        // Both values are dereferenced below, so only a sample that StateOf calls Fresh may pass.
        // One that was answered but not decodable uses up a try just as an unanswered one does.
        // The latest reason replaces the one before, for endReading's message.
        if (velqor::ops::StateOf(fresh.sample, reading) != velqor::ops::ReadingState::Fresh) {
            m_lastWhy =
                fresh.sample.answered()
                    ? tr("寄存器中没有按寄存器配置可解码的数值")
                    : ModbusEndingText(std::nullopt, velqor::modbus::EndingOf(fresh.sample));
            continue;
        }
        // The two lists grow together, so the size of the first speaks for both. One look may
        // bring more samples than are still needed; with 5 wanted and 4 held, two fresh ones add
        // one and the other is dropped.
        if (m_values[0].size() < m_wanted) {
            m_values[0].push_back(*reading.temperature);
            m_values[1].push_back(*reading.humidity);
        }
    }
    // Decided after the loop because endReading destroys the poller. Success is tested first, so a
    // set completed by the very last try still counts. The limit is on ended samples: were
    // CALIBRATION_SAMPLE_TRIES 3, a set of 10 would give up after 30.
    if (m_values[0].size() >= m_wanted)
        endReading(true);
    else if (m_taken >= m_wanted * velqor::ops::CALIBRATION_SAMPLE_TRIES)
        endReading(false);
    else
        m_resultLabel->setText(tr("读取中：%1/%2...").arg(m_values[0].size()).arg(m_wanted));
}

void CalibrationDialog::endReading(bool complete) {
    m_timer->stop();
    // Must come before showNewValues below, which keeps the write button off for as long as busy()
    // sees a poller.
    m_poller.reset();
    m_readButton->setEnabled(true);
    m_samples->setEnabled(true);
    if (!complete) {
        m_resultLabel->setText(tr("只读到 %1 个有效读数（需要 %2 个），最后一次：%3")
                                   .arg(m_values[0].size())
                                   .arg(m_wanted)
                                   .arg(m_lastWhy));
        // Without a mean showNewValues makes no new value, so a failed first reading cannot lead
        // to a write based on an older set.
        if (m_step == Step::Before)
            for (Quantity& quantity : m_quantities)
                quantity.before.reset();
        showNewValues();
        return;
    }
    const QString names[2] = {tr("温度"), tr("湿度")};
    if (m_step == Step::Before) {
        QStringList lines;
        for (size_t q = 0; q < 2; ++q) {
            // Dereferenced at once: the spin box starts at 1, so a complete set holds at least one
            // sample.
            m_quantities[q].before = velqor::ops::StatsOf(m_values[q]);
            m_quantities[q].result->clear();
            lines << tr("%1：平均 %2 %3，波动 %4 %3（%5 个样本）")
                         .arg(names[q], Number(m_quantities[q].before->mean), unit(q),
                              Number(m_quantities[q].before->spread))
                         .arg(m_quantities[q].before->count);
        }
        m_statsLabel->setText(lines.join(QLatin1Char('\n')));
        m_resultLabel->setText(tr("请输入参考值"));
        showNewValues();
        return;
    }
    m_resultLabel->setText(tr("校准值已写入并确认。再次读取 %1 个样本：").arg(m_wanted));
    for (size_t q = 0; q < 2; ++q) {
        Quantity& quantity = m_quantities[q];
        const auto reference = number(quantity.reference);
        const auto tolerance = number(quantity.tolerance);
        if (!quantity.next || !reference || !tolerance)
            continue;
        const auto after = velqor::ops::StatsOf(m_values[q]);
        const velqor::ops::Agreement agreement =
            velqor::ops::AgreementOf(after->mean, *reference, *tolerance);
        const QString text =
            agreement.agrees
                ? tr("%1：现为 %2 %3（波动 %4 %3），与参考值相差 %5 %3，在 %6 %3 以内：一致")
                : tr("%1：现为 %2 %3（波动 %4 %3），与参考值相差 %5 %3，超出 %6 %3：不一致");
        // One arg call fills all six places in a single pass, so a percent sign in a unit is not
        // taken for a place marker. The unit is given once and appears wherever the text has %3.
        quantity.result->setText(text.arg(names[q], Number(after->mean), unit(q),
                                          Number(after->spread), Number(agreement.difference),
                                          Number(*tolerance)));
        // A further correction, if any, is from what the module reads now.
        quantity.before = after;
    }
    showNewValues();
}

void CalibrationDialog::showNewValues() {
    const QString names[2] = {tr("温度校准值"), tr("湿度校准值")};
    const float currents[2] = {m_current.temperature, m_current.humidity};
    QStringList lines;
    bool any = false;
    for (size_t q = 0; q < 2; ++q) {
        Quantity& quantity = m_quantities[q];
        const auto reference = number(quantity.reference);
        // Cleared before it is worked out again, so a reference that was deleted or no longer
        // parses leaves no earlier value ready to be written.
        quantity.next.reset();
        if (quantity.before && reference)
            quantity.next =
                velqor::ops::NewCalibration(currents[q], *reference, quantity.before->mean);
        if (quantity.next) {
            any = true;
            lines << tr("%1：%2 → %3").arg(names[q], Number(currents[q]), Number(*quantity.next));
        } else {
            lines << tr("%1：%2").arg(names[q], Number(currents[q]));
        }
    }
    m_valuesLabel->setText(lines.join(QLatin1Char('\n')));
    // One quantity with a new value is enough; the other goes to the write callback as an empty
    // optional.
    m_writeButton->setEnabled(any && !busy());
}

void CalibrationDialog::onWriteClicked() {
    // The tolerance is needed only after the write, to judge the second reading, but is checked
    // now: found bad later, the module would already be changed and endReading would skip the
    // comparison.
    for (const Quantity& quantity : m_quantities)
        if (quantity.next && !number(quantity.tolerance)) {
            m_resultLabel->setText(tr("容差应为数字"));
            return;
        }
    // Set before m_write is called, because the callback may run before that call returns: the
    // device page answers false at once when it refuses or the user cancels.
    m_writing = true;
    m_writeButton->setEnabled(false);
    m_readButton->setEnabled(false);
    m_resultLabel->setText(tr("写入校准值..."));
    // The dialog can be closed and deleted while the write waits for its read-back, so the
    // callback holds a guarded pointer and does nothing once it is null.
    QPointer<CalibrationDialog> self(this);
    m_write(m_quantities[0].next, m_quantities[1].next, [self](bool taken) {
        if (!self)
            return;
        // Cleared before showNewValues, which would otherwise find the dialog busy and leave the
        // write button off.
        self->m_writing = false;
        if (!taken) {
            self->m_resultLabel->setText(tr("校准值未写入或未确认：见信息区"));
            self->m_readButton->setEnabled(true);
            self->showNewValues();
            return;
        }
        // The written values become the current ones before the second reading, because a further
        // correction must build on what the module now holds.
        if (self->m_quantities[0].next)
            self->m_current.temperature = *self->m_quantities[0].next;
        if (self->m_quantities[1].next)
            self->m_current.humidity = *self->m_quantities[1].next;
        self->startReading(Step::After);
    });
}
