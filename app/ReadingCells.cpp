/*
 * Turns one sample into two list cells, temperature first and humidity second. The sample is
 * decoded and classed once, giving a short word and a longer reason for both cells; then each
 * quantity picks its own text. A value that came with an answer is shown and remembered in the
 * caller's ReadingMemory, and later samples without one fall back on it, so the same memory must
 * be passed for the module each time.
 */
#include "ReadingCells.h"

#include "ReasonText.h"

#include "ReadingLog.h"
#include "Readings.h"

#include <QDateTime>

namespace {

using velqor::modbus::Sample;
using velqor::ops::ReadingState;

QString TimeText(std::chrono::system_clock::time_point at) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(ms.count()).toString(QStringLiteral("HH:mm:ss"));
}

QString ValueText(double value, const std::string& unit) {
    const QString number = QString::fromStdString(velqor::formats::ReadingText(value));
    return unit.empty() ? number : number + QLatin1Char(' ') + QString::fromStdString(unit);
}

// How the sample's read ended, in the check's words.
QString EndingText(const Sample& sample, const velqor::modbus::CheckRequest& request) {
    return ModbusEndingText(request, velqor::modbus::EndingOf(sample));
}

} // namespace

std::array<ReadingCell, 2> ReadingCells::Of(const Sample& sample,
                                            const velqor::formats::ReadingProfile& profile,
                                            const velqor::modbus::CheckRequest& request,
                                            std::chrono::milliseconds period,
                                            ReadingMemory& memory) {
    const velqor::modbus::Reading reading = velqor::modbus::DecodeReading(profile, sample);
    const ReadingState state = velqor::ops::StateOf(sample, reading);
    QString reason;
    QString word;
    switch (state) {
    case ReadingState::Fresh:
    // A fresh sample shares this wording because one quantity may still lack a value; the loop
    // uses the words just for that cell.
    case ReadingState::BadValue:
        reason = tr("寄存器中没有按寄存器配置可解码的数值");
        word = tr("数值无效");
        break;
    case ReadingState::Waiting:
        reason = tr("等待重新连接；上次：%1").arg(EndingText(sample, request));
        word = tr("等待重连");
        break;
    case ReadingState::Failed:
        reason = EndingText(sample, request);
        word = tr("读取失败");
        break;
    }

    // Index 0 is temperature and 1 humidity, the order of ReadingMemory::last and of the cells
    // returned.
    const std::array<std::optional<double>, 2> values{reading.temperature, reading.humidity};
    const std::array<const std::string*, 2> units{&profile.temperature.unit,
                                                  &profile.humidity.unit};
    std::array<ReadingCell, 2> cells;
    for (size_t q = 0; q < 2; ++q) {
        std::optional<LastValue>& last = memory.last[q];
        ReadingCell& cell = cells[q];
        // Each quantity is judged alone: a sample with a temperature but no humidity renews the
        // first memory and leaves the second as it was.
        if (sample.answered() && values[q]) {
            last = LastValue{*values[q], sample.at};
            cell = {ValueText(*values[q], *units[q]), tr("读取于 %1").arg(TimeText(sample.at)),
                    true};
            continue;
        }
        // Nothing was ever read for this quantity, so the word stands in place of a value.
        if (!last) {
            cell = {word, reason, false};
            continue;
        }
        const QString lastText = ValueText(last->value, *units[q]);
        const QString why = tr("%1 的读数；之后：%2").arg(TimeText(last->at), reason);
        // The age runs from the remembered value to this sample's time, not to the present clock.
        // A stale value keeps its number but gets the mark and a false flag; a recent one keeps
        // the true flag of a fresh value.
        if (velqor::ops::IsStale(last->at, sample.at, period))
            cell = {tr("%1（过时）").arg(lastText), why, false};
        else
            cell = {lastText, why, true};
    }
    return cells;
}
