/*
 * Shows samples as two curves over time and can log them to CSV. Each sample enters through add(),
 * which writes the log first, then feeds the plots and posts a repaint; replot() then passes
 * colours, limits and the time span to both plots. One index per module, given out in m_tracks,
 * names its series in both plots and its row in the module list, so these three must grow and be
 * cleared together.
 */
#include "ReadingsView.h"

#include "Readings.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMetaObject>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// The longest span shown: older points go.
constexpr double KEPT_SECONDS = 3600.0;

// Fractions are kept: 1500 ms after the epoch gives 1.5.
double Seconds(std::chrono::system_clock::time_point at) {
    return std::chrono::duration<double>(at.time_since_epoch()).count();
}

// Six colours, then round again: index 6 gets the same colour as index 0.
QColor ColorOf(size_t index) {
    static const QColor colors[] = {QColor(31, 119, 180), QColor(255, 127, 14),
                                    QColor(44, 160, 44),  QColor(148, 103, 189),
                                    QColor(140, 86, 75),  QColor(227, 119, 194)};
    return colors[index % std::size(colors)];
}

} // namespace

ReadingsView::ReadingsView(FileDialogs& dialogs, ParamsOf paramsOf, ProfileOf profileOf,
                           QWidget* parent)
    : QDialog(parent), m_dialogs(dialogs), m_paramsOf(std::move(paramsOf)),
      m_profileOf(std::move(profileOf)) {
    setObjectName(QStringLiteral("readingsView"));
    setWindowTitle(tr("实时数据"));
    auto* layout = new QHBoxLayout(this);
    m_modules = new QListWidget(this);
    m_modules->setObjectName(QStringLiteral("plotModuleList"));
    m_modules->setAccessibleName(tr("显示的设备"));
    m_modules->setMaximumWidth(200);
    // One line each: the list is not measured again at every repaint.
    m_modules->setUniformItemSizes(true);
    layout->addWidget(m_modules);
    connect(m_modules, &QListWidget::itemChanged, this, [this] { replotSoon(); });

    auto* right = new QVBoxLayout;
    layout->addLayout(right, 1);
    auto* buttons = new QHBoxLayout;
    right->addLayout(buttons);
    m_span = new QComboBox(this);
    m_span->setObjectName(QStringLiteral("spanCombo"));
    m_span->setAccessibleName(tr("时间范围"));
    // The item's data is the span in seconds, which span() reads back.
    m_span->addItem(tr("1 分钟"), 60.0);
    m_span->addItem(tr("10 分钟"), 600.0);
    m_span->addItem(tr("1 小时"), 3600.0);
    buttons->addWidget(m_span);
    connect(m_span, &QComboBox::currentIndexChanged, this, [this] { replotSoon(); });
    const auto button = [&](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAccessibleName(text);
        // Push buttons in a QDialog are auto-default otherwise, and Enter could press one of them.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    m_pause = button("pauseButton", tr("暂停"));
    m_pause->setCheckable(true);
    QPushButton* clear = button("clearButton", tr("清除"));
    QPushButton* save = button("savePngButton", tr("保存图片..."));
    m_log = button("logCsvButton", tr("记录CSV..."));
    m_log->setCheckable(true);
    buttons->addStretch(1);
    connect(clear, &QPushButton::clicked, this, [this] { onClear(); });
    connect(save, &QPushButton::clicked, this, [this] { onSavePng(); });
    // Connected to toggled, not clicked, so unchecking the button from code also runs
    // onLogToggled().
    connect(m_log, &QPushButton::toggled, this, [this](bool on) { onLogToggled(on); });

    m_plots[0] = new ReadingPlot(tr("温度"), this);
    m_plots[0]->setObjectName(QStringLiteral("temperaturePlot"));
    m_plots[0]->setAccessibleName(tr("温度曲线"));
    m_plots[1] = new ReadingPlot(tr("湿度"), this);
    m_plots[1]->setObjectName(QStringLiteral("humidityPlot"));
    m_plots[1]->setAccessibleName(tr("湿度曲线"));
    right->addWidget(m_plots[0], 1);
    right->addWidget(m_plots[1], 1);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("readingsStatusLabel"));
    // A label guesses the format by default; paths and error texts must appear as they are, not as
    // markup.
    m_status->setTextFormat(Qt::PlainText);
    right->addWidget(m_status);
}

ReadingsView::~ReadingsView() {
    if (m_readingLog)
        (void)m_readingLog->close();
}

void ReadingsView::add(const velqor::Mac& mac, const velqor::modbus::CheckRequest& request,
                       const velqor::modbus::Sample& sample,
                       const velqor::modbus::Reading& reading) {
    // Logged before the pause is looked at: pausing stops the plots, not the log.
    if (m_readingLog) {
        const auto failed = m_readingLog->write(
            {sample.at, velqor::MacDashedText(mac), request.host, request.unit, reading.temperature,
             reading.humidity, std::string(velqor::ops::ReadingOutcomeKey(sample, reading))});
        // Handed to the system as it comes: a log read meanwhile, or left by a crash, is whole.
        const auto unflushed = failed ? failed : m_readingLog->flush();
        if (unflushed) {
            say(QString::fromStdString(*unflushed));
            // Reset before the button is unchecked: setChecked(false) runs onLogToggled(false),
            // which would otherwise close the log and replace the error text with its own message.
            m_readingLog.reset();
            m_log->setChecked(false);
        }
    }
    // Samples that come during a pause are not kept for later, so the curves have no points for
    // that time.
    if (m_pause->isChecked())
        return;
    // The size is taken before the insertion, so the first module gets 0 and the next 1. A module
    // already known keeps its index.
    auto [track, added] = m_tracks.try_emplace(mac, m_tracks.size());
    // The new row and the new series in both plots are made together, which keeps their indexes
    // equal to the track's.
    if (added) {
        const QString macText = QString::fromStdString(velqor::MacDashedText(mac));
        auto* item = new QListWidgetItem(
            QStringLiteral("%1  %2").arg(QString::fromStdString(request.host), macText), m_modules);
        item->setData(Qt::UserRole, macText);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Without a check state the row would show no check box, and replot() would take the
        // module as hidden.
        item->setCheckState(Qt::Checked);
        for (ReadingPlot* plot : m_plots)
            (void)plot->addSeries(macText);
    }
    const double at = Seconds(sample.at);
    // Samples of different modules may come out of order; the newest time seen never goes back, so
    // the plots' right edge doesn't either.
    m_latest = std::max(m_latest, at);
    // A quantity that was not decoded adds no point to its plot, while the other one still can.
    if (reading.temperature)
        m_plots[0]->append(track->second, {at, *reading.temperature});
    if (reading.humidity)
        m_plots[1]->append(track->second, {at, *reading.humidity});
    // Measured from the newest sample of any module: with m_latest at 10000, this module's points
    // before 6400 go. Other modules' points are trimmed when their own samples come.
    for (ReadingPlot* plot : m_plots)
        plot->forgetBefore(track->second, m_latest - KEPT_SECONDS);
    replotSoon();
}

double ReadingsView::span() const {
    return m_span->currentData().toDouble();
}

void ReadingsView::replotSoon() {
    // Many samples or check box changes in one turn of the event loop cost a single replot.
    if (std::exchange(m_replotPosted, true))
        return;
    QMetaObject::invokeMethod(
        this, [this] { replot(); }, Qt::QueuedConnection);
}

void ReadingsView::replot() {
    m_replotPosted = false;
    // Colours by MAC order, as the modules are listed elsewhere.
    size_t index = 0;
    for (const auto& [mac, series] : m_tracks) {
        const QColor color = ColorOf(index++);
        // The series index is used as the row number, so rows must not be sorted or removed one by
        // one.
        const bool shown = m_modules->item(static_cast<int>(series))->checkState() == Qt::Checked;
        // Asked anew at each replot, so limits appear, change or go without the view being told of
        // it.
        const std::optional<velqor::DeviceParamStore> params = m_paramsOf(mac);
        for (size_t q = 0; q < 2; ++q) {
            m_plots[q]->setStyle(series, color, shown);
            if (params)
                m_plots[q]->setLimits(series, q == 0 ? params->tempLower : params->humLower,
                                      q == 0 ? params->tempUpper : params->humUpper,
                                      q == 0 ? params->tempHyst : params->humHyst);
            else
                m_plots[q]->setLimits(series, std::nullopt, std::nullopt, 0.0);
        }
    }
    // Both plots get the same end and span, so their time axes match.
    for (size_t q = 0; q < 2; ++q)
        m_plots[q]->showSpan(m_latest, span(),
                             QString::fromStdString(q == 0 ? m_profileOf().temperature.unit
                                                           : m_profileOf().humidity.unit));
}

// Tracks, rows and plots are emptied together, so the next module to report starts again at index
// 0. An open log goes on.
void ReadingsView::onClear() {
    m_tracks.clear();
    m_modules->clear();
    for (ReadingPlot* plot : m_plots)
        plot->clear();
    replot();
}

void ReadingsView::onSavePng() {
    const QString path = m_dialogs.saveFileName(
        this, tr("保存图片"), QStringLiteral("readings.png"), tr("PNG 图片 (*.png)"));
    if (path.isEmpty())
        return;
    // The plots are stacked: two of 520 by 180 make an image of 520 by 360. The width is the first
    // plot's.
    QPixmap image(m_plots[0]->width(), m_plots[0]->height() + m_plots[1]->height());
    // A new pixmap's content is undefined until it is filled.
    image.fill(palette().base().color());
    m_plots[0]->render(&image, QPoint(0, 0));
    m_plots[1]->render(&image, QPoint(0, m_plots[0]->height()));
    // The format is given, so the file is a PNG whatever ending the name has.
    say(image.save(path, "PNG") ? tr("已保存：%1").arg(path) : tr("无法保存：%1").arg(path));
}

void ReadingsView::onLogToggled(bool on) {
    if (!on) {
        // There is no log when the button is unchecked after a failure or a cancelled file dialog;
        // the status text then stays.
        if (m_readingLog) {
            const auto failed = m_readingLog->close();
            say(failed ? QString::fromStdString(*failed) : tr("记录已结束"));
        }
        m_readingLog.reset();
        return;
    }
    const QString path = m_dialogs.saveFileName(this, tr("记录CSV"), QStringLiteral("readings.csv"),
                                                tr("CSV 文件 (*.csv)"));
    if (path.isEmpty()) {
        // This calls onLogToggled(false) again, which finds no log and says nothing.
        m_log->setChecked(false);
        return;
    }
    // The header names the profile: every value can be traced to its registers.
    auto log = std::make_unique<velqor::formats::ReadingLog>(m_profileOf(), "velqor", false);
    // The log becomes m_readingLog only once it is open, so logging() stays false after a failure.
    if (const auto failed = log->open(path.toStdString(), std::chrono::system_clock::now())) {
        say(QString::fromStdString(*failed));
        m_log->setChecked(false);
        return;
    }
    m_readingLog = std::move(log);
    say(tr("记录到 %1").arg(path));
}

void ReadingsView::say(const QString& text) {
    m_status->setText(text);
}
