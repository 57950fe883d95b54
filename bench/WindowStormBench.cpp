// The real window (offscreen) under a broadcast storm: a sender floods UDP port
// 1901 with search replies from ever new MACs (some with a broken checksum) and
// with network and device read replies, as a switching loop or a faulty device
// would, for a bounded time. Prints the process's peak memory, the worst
// lateness of a 10 ms timer on the UI thread, how late a click on Search was
// handled, the rows listed, and whether the window survived.
//
//   scripts/netns-run build/release/bench/window_storm_bench [SECONDS]
//
// SECONDS defaults to 10 (at most 60). Sends only to loopback: run it only inside
// a private network namespace.

#include "BenchSupport.h"
#include "InfoLog.h"
#include "MainWindow.h"
#include "MessageBoxes.h"

#include "ConfigFrame.h"
#include "ModuleSide.h"
#include "UdpSocket.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace velqor;

// How long the calling thread has waited for a processor, in nanoseconds.
long long RunQueueWaitNs() {
    std::ifstream stat("/proc/thread-self/schedstat");
    long long running = 0;
    long long waiting = 0;
    stat >> running >> waiting;
    return waiting;
}

// Sends until stop, as fast as the socket takes it; returns how many were sent.
uint64_t Storm(const std::atomic<bool>& stop) {
    net::UdpSocket socket;
    if (!socket.open() || !socket.setBroadcast(true))
        return 0;
    const net::Endpoint to{net::LIMITED_BROADCAST, CONFIG_PORT};
    const std::vector<uint8_t> name{'s', 't', 'o', 'r', 'm'};
    NetParamRecord record;
    const std::vector<uint8_t> readReply = EncodeReadNetReply(Mac{2, 9, 9, 9, 9, 9}, record);
    const std::vector<uint8_t> paramsReply = EncodeDeviceParamReply(
        Mac{2, 9, 9, 9, 9, 9}, BuildParamReadReplyBlock(StandardDeviceParamList(), {}));
    uint64_t sent = 0;
    for (uint32_t n = 0; !stop.load(std::memory_order_relaxed); ++n) {
        const Mac mac{0x02,
                      0x77,
                      static_cast<uint8_t>(n >> 24),
                      static_cast<uint8_t>(n >> 16),
                      static_cast<uint8_t>(n >> 8),
                      static_cast<uint8_t>(n)};
        std::vector<uint8_t> reply = EncodeSearchReply(0x0A000000 | (n & 0xFFFFFF), mac, 1, name);
        switch (n % 8) {
        case 5:
            reply.back() ^= 0xFF; // a broken checksum
            break;
        case 6:
            reply = readReply;
            break;
        case 7:
            reply = paramsReply;
            break;
        default:
            break;
        }
        if (socket.sendTo(reply, to) > 0)
            ++sent;
    }
    return sent;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const PrivateSettings settings;
    const int seconds = std::clamp(argc > 1 ? std::atoi(argv[1]) : 10, 1, 60);

    PrintedBoxes boxes;
    MainWindow window(boxes);
    window.start();
    window.show();
    QCoreApplication::processEvents();
    const long baseline = PeakKilobytes();

    // A 10 ms timer on the UI thread: how late it fires says how long input waits,
    // and the thread's wait for a processor meanwhile says how much of that the
    // window's own work did not cause (the sender shares the machine's cores).
    QElapsedTimer sinceTick;
    qint64 worstLateMs = 0;
    long long worstLateCpuWaitMs = 0;
    long long cpuWaitNs = RunQueueWaitNs();
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 late = sinceTick.restart() - 10;
        const long long waited = RunQueueWaitNs();
        if (late > worstLateMs) {
            worstLateMs = late;
            worstLateCpuWaitMs = (waited - cpuWaitNs) / 1'000'000;
        }
        cpuWaitNs = waited;
    });
    sinceTick.start();
    ticker.start(10);

    // Search is clicked at the start and then every two seconds; each click is
    // posted as a user's would be, and how late it is handled is measured.
    auto* search = window.findChild<QPushButton*>(QStringLiteral("searchButton"));
    qint64 worstClickMs = 0;
    QTimer clicker;
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        QElapsedTimer posted;
        posted.start();
        QMetaObject::invokeMethod(
            search,
            [&, posted] {
                search->click();
                worstClickMs = std::max(worstClickMs, posted.elapsed());
            },
            Qt::QueuedConnection);
    });
    clicker.start(2000);
    search->click();

    std::atomic<bool> stop{false};
    std::atomic<uint64_t> sent{0};
    std::thread sender([&] { sent = Storm(stop); });
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    stop = true;
    sender.join();
    clicker.stop();
    // The storm is over: the window settles.
    const auto settle = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < settle)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ticker.stop();

    std::printf("storm: %d s, %llu datagrams sent (%.0f/s)\n", seconds,
                static_cast<unsigned long long>(sent.load()),
                static_cast<double>(sent.load()) / seconds);
    std::printf("window: survived, %d rows listed, info area %zu bytes, kernel dropped %llu\n",
                window.deviceListModel().rowCount(), window.infoLog().text().size(),
                static_cast<unsigned long long>(window.exchange().transport().kernelDrops()));
    std::printf("UI thread: worst lateness of a 10 ms timer %lld ms (%lld ms of it waiting for "
                "a processor), worst click on Search handled %lld ms late\n",
                static_cast<long long>(worstLateMs), worstLateCpuWaitMs,
                static_cast<long long>(worstClickMs));
    std::printf("peak memory: %ld KiB (%ld KiB before the storm)\n", PeakKilobytes(), baseline);
    window.shutdown();
    return 0;
}
