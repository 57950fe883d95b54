// How the window keeps up with readings (offscreen platform), against the
// floors a user feels:
//  - the readings view with MODULES modules (50 by default) over one hour of
//    samples at 1 s, span "1 小时": the time of one repaint (the plots made
//    again from the samples and the whole view painted into an image), median
//    and worst, against 16 ms (one frame at 60 Hz), once with limits that the
//    readings cross half the time (every point beyond is marked) and once with
//    limits no reading reaches; and the two plots alone, as the window repaints
//    them when samples come (the rest of the view stays as it was);
//  - ROWS rows (1,000 by default) whose readings all change once a second, as
//    the window's poller hands them over (ReadingCells, then the list model),
//    while clicks on the list are posted every 47 ms and in the middle of every
//    update, for SECONDS seconds (10 by default): the time from a click being
//    posted until the list has made its row current, median and worst, against
//    50 ms.
// Samples are made up here; opens no socket.
//
//   build/release/bench/readings_window_bench [MODULES] [ROWS] [SECONDS]

#include "BenchDeviceList.h"
#include "BenchSupport.h"
#include "FileDialogs.h"
#include "ReadingCells.h"
#include "ReadingsView.h"

#include "TextParsers.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using velqor::modbus::CheckRequest;
using velqor::modbus::Sample;

constexpr double REPAINT_FLOOR_MS = 16.0;
constexpr double CLICK_FLOOR_MS = 50.0;
constexpr int HOUR_SAMPLES = 3600;
constexpr int REPAINTS = 40;
constexpr int CLICK_EVERY_MS = 47; // not a divisor of the second: clicks meet every phase of it

class NoFileDialogs : public FileDialogs {
public:
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override {
        return {};
    }
    QStringList openFileNames(QWidget*, const QString&, const QString&) override { return {}; }
    QString folder(QWidget*, const QString&) override { return {}; }
};

CheckRequest RequestOf(int n) {
    CheckRequest request;
    request.host = velqor::FormatDottedQuad(0x0A000000u + static_cast<uint32_t>(n));
    request.count = 2;
    return request;
}

// Module n at second t, as the default profile's registers hold it (x 10):
// slow waves that cross the limits below now and then.
Sample SampleOf(int n, int t, std::chrono::system_clock::time_point at) {
    Sample sample;
    sample.at = at;
    sample.ending = velqor::modbus::CheckEnding::Answers;
    sample.registerCount = 2;
    const double temperature = 22.0 + 6.0 * std::sin(t / 300.0 + n);
    const double humidity = 50.0 + 25.0 * std::sin(t / 500.0 + 2 * n);
    sample.registers[0] =
        static_cast<uint16_t>(static_cast<int16_t>(std::lround(temperature * 10)));
    sample.registers[1] = static_cast<uint16_t>(std::lround(humidity * 10));
    return sample;
}

struct Figures {
    double median = 0.0;
    double worst = 0.0;
};

Figures FiguresOf(std::vector<double> ms) {
    if (ms.empty())
        return {};
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// crossed: limits the waves cross about half the time, so about half the points
// are marked; otherwise limits no reading reaches.
void PlotBench(int modules, bool crossed) {
    const velqor::formats::ReadingProfile profile = velqor::formats::DefaultReadingProfile();
    velqor::DeviceParamStore params;
    params.tempLower = crossed ? 18.0f : -20.0f;
    params.tempUpper = crossed ? 26.0f : 60.0f;
    params.tempHyst = 0.5f;
    params.humLower = crossed ? 35.0f : 5.0f;
    params.humUpper = crossed ? 65.0f : 95.0f;
    params.humHyst = 2.0f;
    NoFileDialogs dialogs;
    ReadingsView view(
        dialogs, [&](const velqor::Mac&) { return std::optional(params); },
        [&]() -> const velqor::formats::ReadingProfile& { return profile; });
    view.resize(1280, 800);
    view.show();
    if (auto* span = view.findChild<QComboBox*>(QStringLiteral("spanCombo")))
        span->setCurrentIndex(span->count() - 1);

    const auto start = std::chrono::system_clock::now() - std::chrono::seconds(HOUR_SAMPLES);
    const auto fill = Clock::now();
    for (int t = 0; t < HOUR_SAMPLES; ++t)
        for (int n = 0; n < modules; ++n) {
            const Sample sample = SampleOf(n, t, start + std::chrono::seconds(t));
            view.add(BenchMac(n), RequestOf(n), sample,
                     velqor::modbus::DecodeReading(profile, sample));
        }
    QCoreApplication::processEvents();
    const double filled = MsSince(fill);

    // Each repaint as a second of the window: every module's new sample, the plots
    // made again, the view painted.
    std::vector<double> repaints;
    std::vector<double> paints;
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (int r = 0; r < REPAINTS; ++r) {
        const int t = HOUR_SAMPLES + r;
        const auto began = Clock::now();
        for (int n = 0; n < modules; ++n) {
            const Sample sample = SampleOf(n, t, start + std::chrono::seconds(t));
            view.add(BenchMac(n), RequestOf(n), sample,
                     velqor::modbus::DecodeReading(profile, sample));
        }
        view.replot();
        const auto painting = Clock::now();
        view.render(&image);
        paints.push_back(MsSince(painting));
        repaints.push_back(MsSince(began));
    }
    // As the window repaints every second: only the plots, the rest of the view
    // stays as it was.
    std::vector<double> plotPaints;
    QImage plotImage(view.temperaturePlot().size(), QImage::Format_ARGB32_Premultiplied);
    for (int r = 0; r < REPAINTS; ++r) {
        const int t = HOUR_SAMPLES + REPAINTS + r;
        for (int n = 0; n < modules; ++n) {
            const Sample sample = SampleOf(n, t, start + std::chrono::seconds(t));
            view.add(BenchMac(n), RequestOf(n), sample,
                     velqor::modbus::DecodeReading(profile, sample));
        }
        const auto began = Clock::now();
        view.replot();
        view.temperaturePlot().render(&plotImage);
        view.humidityPlot().render(&plotImage);
        plotPaints.push_back(MsSince(began));
    }
    QCoreApplication::processEvents();

    size_t points = 0;
    for (const PlotSeries& s : view.temperaturePlot().series())
        points += s.points.size();
    std::printf("readings view, %d modules x %d samples (1 h at 1 s), %zu temperature points "
                "drawn, %zu beyond a limit (%s); filled in %.0f ms\n",
                modules, HOUR_SAMPLES, points, view.temperaturePlot().crossings(),
                crossed ? "limits crossed" : "limits never reached", filled);
    const Figures whole = FiguresOf(repaints);
    const Figures paint = FiguresOf(paints);
    std::printf("  %-42s median %6.1f ms  worst %6.1f ms  floor %4.0f ms\n",
                "one repaint (new samples, replot, paint)", whole.median, whole.worst,
                REPAINT_FLOOR_MS);
    std::printf("  %-42s median %6.1f ms  worst %6.1f ms  floor %4.0f ms\n", "  of which the paint",
                paint.median, paint.worst, REPAINT_FLOOR_MS);
    std::printf("  %-42s %6.1f ms (nothing drawn was kept yet)\n", "  of which the first",
                repaints.front());
    const Figures plotsOnly = FiguresOf(plotPaints);
    std::printf("  %-42s median %6.1f ms  worst %6.1f ms  floor %4.0f ms\n",
                "the two plots alone (replot, paint)", plotsOnly.median, plotsOnly.worst,
                REPAINT_FLOOR_MS);
}

void ClickBench(int rows, int seconds) {
    const velqor::formats::ReadingProfile profile = velqor::formats::DefaultReadingProfile();
    BenchDeviceList list(1280, 800);
    DeviceListModel& model = list.model;
    DeviceListProxy& proxy = list.proxy;
    QTreeView& view = list.view;
    std::vector<CheckRequest> requests;
    for (int n = 0; n < rows; ++n) {
        (void)model.insertAtTop(BenchModule(n, n), QStringLiteral("eth0"));
        requests.push_back(RequestOf(n));
    }
    model.flush();
    QCoreApplication::processEvents();

    // A click on a row posted as the platform posts it; handled once the row is current.
    std::vector<double> clicks;
    Clock::time_point posted;
    bool waiting = false;
    int clicked = 0;
    QObject::connect(view.selectionModel(), &QItemSelectionModel::currentChanged, [&] {
        if (std::exchange(waiting, false))
            clicks.push_back(MsSince(posted));
    });
    const auto click = [&] {
        if (waiting)
            return;
        // Row 0 may be current already: the view makes it so when it takes the focus.
        const QModelIndex row = proxy.index(1 + clicked++ % 20, 0);
        const QPointF at = view.visualRect(row).center();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(
                view.viewport(),
                new QMouseEvent(type, at, view.viewport()->mapToGlobal(at), Qt::LeftButton,
                                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                Qt::NoModifier));
        posted = Clock::now();
        waiting = true;
    };

    // Once a second every row's sample, as ReadingWatch shows what the poller took.
    std::vector<ReadingMemory> memories(static_cast<size_t>(rows));
    std::vector<double> updates;
    int second = 0;
    QTimer updater;
    updater.setInterval(1000);
    const auto update = [&] {
        const auto began = Clock::now();
        const auto now = std::chrono::system_clock::now();
        for (int n = 0; n < rows; ++n) {
            const auto cells =
                ReadingCells::Of(SampleOf(n, second, now), profile, requests[size_t(n)],
                                 std::chrono::seconds(1), memories[size_t(n)]);
            model.setReadings(BenchMac(n), cells[0], cells[1]);
            // A click that comes while the rows are updated waits for the rest.
            if (n == rows / 2)
                click();
        }
        ++second;
        updates.push_back(MsSince(began));
    };
    QObject::connect(&updater, &QTimer::timeout, update);

    QTimer clicker;
    clicker.setInterval(CLICK_EVERY_MS);
    QObject::connect(&clicker, &QTimer::timeout, [&] { click(); });
    update();
    updater.start();
    clicker.start();
    QTimer::singleShot(seconds * 1000, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();

    const auto shown = model.reading(0, TEMPERATURE_COLUMN);
    std::printf("device list, %d rows, every row's readings updated every second for %d s "
                "(%zu updates, row 1 shows \"%s\"), %zu clicks\n",
                rows, seconds, updates.size(), shown ? qPrintable(shown->text) : "nothing",
                clicks.size());
    const Figures updated = FiguresOf(updates);
    const Figures clickFigures = FiguresOf(clicks);
    std::printf("  %-42s median %6.1f ms  worst %6.1f ms\n", "one update of every row's cells",
                updated.median, updated.worst);
    std::printf("  %-42s median %6.1f ms  worst %6.1f ms  floor %4.0f ms\n",
                "a click, posted until handled", clickFigures.median, clickFigures.worst,
                CLICK_FLOOR_MS);
}

int Positive(int argc, char** argv, int at, int otherwise) {
    return argc > at ? std::atoi(argv[at]) : otherwise;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const PrivateSettings settings;
    const int modules = Positive(argc, argv, 1, 50);
    const int rows = Positive(argc, argv, 2, 1000);
    const int seconds = Positive(argc, argv, 3, 10);
    if (argc > 4 || modules <= 0 || rows <= 0 || seconds <= 0) {
        std::fprintf(stderr, "usage: readings_window_bench [MODULES] [ROWS] [SECONDS]\n");
        return 2;
    }
    PlotBench(modules, true);
    PlotBench(modules, false);
    ClickBench(rows, seconds);
    std::printf("peak memory %ld MB\n", PeakKilobytes() / 1024);
    return 0;
}
