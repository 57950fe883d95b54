// How the device list keeps up with a site's worth of modules (offscreen
// platform): COUNT rows (10,000 by default, every tenth sharing an address, so
// marks are drawn too), then a click on each column header, twice, and a filter
// typed one letter at a time. Each step is timed until the view has painted.
// Opens no socket.
//
//   build/release/bench/device_list_bench [COUNT]

#include "BenchDeviceList.h"

#include <QApplication>
#include <QHeaderView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

velqor::DeviceEntry Module(int n) {
    // Every tenth module shares the address of the one before it.
    velqor::DeviceEntry module = BenchModule(n, n % 10 == 9 ? n - 1 : n);
    module.firmwareVersion = static_cast<uint16_t>(256 + n % 7);
    return module;
}

// Milliseconds until the step is done and the view has painted it.
template <typename Step> double Timed(QTreeView& view, Step step) {
    const auto start = Clock::now();
    step();
    QCoreApplication::processEvents();
    view.viewport()->repaint();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10'000;
    if (count <= 0) {
        std::fprintf(stderr, "usage: device_list_bench [COUNT]\n");
        return 2;
    }

    BenchDeviceList list(500, 600);
    DeviceListModel& model = list.model;
    DeviceListProxy& proxy = list.proxy;
    QTreeView& view = list.view;

    const double listed = Timed(view, [&] {
        for (int n = 0; n < count; ++n)
            (void)model.insertAtTop(Module(n), QStringLiteral("eth0"));
        model.flush();
    });
    std::printf("%d rows listed: %.1f ms\n", count, listed);

    double worstSort = 0;
    for (int column = 0; column < DEVICE_LIST_COLUMNS; ++column)
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            const double ms = Timed(view, [&] { view.sortByColumn(column, order); });
            std::printf("sort by column %d %s: %.1f ms\n", column,
                        order == Qt::AscendingOrder ? "up" : "down", ms);
            worstSort = std::max(worstSort, ms);
        }

    double worstFilter = 0;
    const QString typed = QStringLiteral("10.0.0.12");
    for (qsizetype letters = 1; letters <= typed.size(); ++letters) {
        const QString text = typed.left(letters);
        const double ms = Timed(view, [&] { proxy.setFilterText(text); });
        std::printf("filter \"%s\": %d rows, %.1f ms\n", qPrintable(text), proxy.rowCount(), ms);
        worstFilter = std::max(worstFilter, ms);
    }
    const double cleared = Timed(view, [&] { proxy.setFilterText({}); });
    std::printf("filter cleared: %d rows, %.1f ms\n", proxy.rowCount(), cleared);
    std::printf("worst sort %.1f ms, worst filter step %.1f ms\n", worstSort, worstFilter);
    return 0;
}
