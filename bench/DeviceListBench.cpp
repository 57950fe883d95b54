// How the device list keeps up with a site's worth of modules (offscreen
// platform): COUNT rows (10,000 by default, every tenth sharing an address, so
// marks are drawn too), then a click on each column header, twice, and a filter
// typed one letter at a time. Each step is timed until the view has painted.
// Opens no socket.
//
//   build/release/bench/device_list_bench [COUNT]

#include "DeviceListModel.h"
#include "DeviceListProxy.h"

#include "TextParsers.h"

#include <QApplication>
#include <QHeaderView>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

velqor::DeviceEntry Module(int n) {
    velqor::DeviceEntry module;
    module.mac = velqor::Mac{0x02,
                             0x00,
                             0x00,
                             static_cast<uint8_t>(n >> 16),
                             static_cast<uint8_t>(n >> 8),
                             static_cast<uint8_t>(n)};
    // Every tenth module shares the address of the one before it.
    const int host = n % 10 == 9 ? n - 1 : n;
    module.address = 0x0A000000u + static_cast<uint32_t>(host);
    module.addressText = velqor::FormatDottedQuad(module.address);
    module.name = "模块-" + std::to_string(n);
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

    DeviceListModel model;
    for (int c = 0; c < DEVICE_LIST_COLUMNS; ++c)
        model.insertColumn(c, QString::number(c));
    DeviceListProxy proxy(model);
    QTreeView view;
    view.setRootIsDecorated(false);
    view.setUniformRowHeights(true);
    view.setModel(&proxy);
    view.resize(500, 600);
    view.show();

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
