// How fast the window lists a burst of search replies (offscreen platform).
//
//   scripts/netns-run build/release/bench/window_search_bench [COUNT] [LOSS_RUNS]
//
// 1. handed over: COUNT replies handed to the window's exchange from another
//    thread, as the receiver thread does; time until every row is listed.
// 2. on the wire: the simulator with COUNT modules on loopback answers one
//    Search; time until every row is listed (or the rows that came in 20 s).
// 3. under loss: the simulator drops 30 % of its replies (seeds 1 to LOSS_RUNS,
//    default 5); one click on Search: the share of the COUNT modules listed
//    when the rounds end, and the time to the summary line.
// Prints the figures and the process's peak memory. Opens port 1901: run it only
// inside a private network namespace.

#include "BenchSupport.h"
#include "FakeTransport.h"
#include "MainWindow.h"
#include "MessageBoxes.h"

#include "ModuleSide.h"
#include "SimServer.h"
#include "Text936.h"

#include <QApplication>
#include <QPushButton>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Runs the event loop until the list holds count rows or the time is up.
double WaitForRows(MainWindow& window, int count, Clock::time_point start,
                   std::chrono::seconds limit) {
    while (window.deviceListModel().rowCount() < count && Clock::now() - start < limit)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The info area is brought up to date at the end of the turn as well.
    window.infoLog().flush();
    QCoreApplication::processEvents();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void HandedOver(int count) {
    PrintedBoxes boxes;
    auto transport = std::make_unique<velqor::test::FakeTransport>();
    velqor::test::FakeTransport& wire = *transport;
    MainWindow window(boxes, {}, std::move(transport));
    window.start();
    window.show();
    QCoreApplication::processEvents();

    std::vector<std::vector<uint8_t>> replies;
    replies.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const auto n = static_cast<uint32_t>(i);
        const velqor::Mac mac{0x02,
                              0x00,
                              static_cast<uint8_t>(n >> 24),
                              static_cast<uint8_t>(n >> 16),
                              static_cast<uint8_t>(n >> 8),
                              static_cast<uint8_t>(n)};
        const auto name = velqor::EncodeCp936("温湿度模块-" + std::to_string(i + 1)).value();
        replies.push_back(velqor::EncodeSearchReply(0xC0A80000 | n, mac, 0x0102, name));
    }

    // Only a search's replies are listed.
    window.findChild<QPushButton*>(QStringLiteral("searchButton"))->click();
    const auto start = Clock::now();
    std::thread receiver([&] {
        for (auto& bytes : replies)
            wire.receive(std::move(bytes));
    });
    const double seconds = WaitForRows(window, count, start, std::chrono::seconds(60));
    receiver.join();
    std::printf("handed over: %d replies, %d rows listed in %.3f s (%.0f replies/s), "
                "info area %zu bytes\n",
                count, window.deviceListModel().rowCount(), seconds, count / seconds,
                window.infoLog().text().size());
    window.shutdown();
}

void OnTheWire(int count) {
    velqor::sim::SimOptions options;
    options.modules = static_cast<size_t>(count);
    options.quiet = true;
    velqor::sim::SimServer simulator(options);
    std::string error;
    if (!simulator.start(&error)) {
        std::printf("on the wire: simulator not started: %s\n", error.c_str());
        return;
    }
    PrintedBoxes boxes;
    MainWindow window(boxes);
    window.start();
    window.show();
    QCoreApplication::processEvents();

    const auto start = Clock::now();
    window.findChild<QPushButton*>(QStringLiteral("searchButton"))->click();
    const double seconds = WaitForRows(window, count, start, std::chrono::seconds(20));
    std::printf("on the wire: %d modules, %d rows listed in %.3f s\n", count,
                window.deviceListModel().rowCount(), seconds);
    window.shutdown();
    simulator.stop();
}

void UnderLoss(int count, int runs) {
    for (int run = 1; run <= runs; ++run) {
        velqor::sim::SimOptions options;
        options.modules = static_cast<size_t>(count);
        options.quiet = true;
        options.dropRatio = 0.3;
        options.seed = static_cast<uint64_t>(run);
        velqor::sim::SimServer simulator(options);
        std::string error;
        if (!simulator.start(&error)) {
            std::printf("under loss: simulator not started: %s\n", error.c_str());
            return;
        }
        PrintedBoxes boxes;
        MainWindow window(boxes);
        window.start();
        window.show();
        QCoreApplication::processEvents();

        const auto start = Clock::now();
        window.findChild<QPushButton*>(QStringLiteral("searchButton"))->click();
        while (window.searching() && Clock::now() - start < std::chrono::seconds(120))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const int rows = window.deviceListModel().rowCount();
        std::printf("under 30 %% loss, seed %d: %d of %d modules listed after one click "
                    "(%.1f %%), summary line after %.2f s%s\n",
                    run, rows, count, 100.0 * rows / count, seconds,
                    window.searching() ? " (still searching: stopped at 120 s)" : "");
        window.shutdown();
        simulator.stop();
    }
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const PrivateSettings settings;
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int lossRuns = argc > 2 ? std::atoi(argv[2]) : 5;
    HandedOver(count);
    OnTheWire(count);
    UnderLoss(count, lossRuns);
    std::printf("peak memory: %ld KiB (ru_maxrss)\n", PeakKilobytes());
    return 0;
}
