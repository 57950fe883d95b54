#pragma once
// The device list without the window, for the benchmarks that time it: the
// model with its columns, the proxy and a tree view over them, and made-up
// modules to fill it with.

#include "DeviceListModel.h"
#include "DeviceListProxy.h"

#include "TextParsers.h"

#include <QString>
#include <QTreeView>

#include <cstdint>
#include <string>

// Module n's MAC: 02-00-00, then n in the last three bytes.
inline velqor::Mac BenchMac(int n) {
    return velqor::Mac{0x02,
                       0x00,
                       0x00,
                       static_cast<uint8_t>(n >> 16),
                       static_cast<uint8_t>(n >> 8),
                       static_cast<uint8_t>(n)};
}

// Module n, named "模块-n", at 10.0.0.0 + host.
inline velqor::DeviceEntry BenchModule(int n, int host) {
    velqor::DeviceEntry module;
    module.mac = BenchMac(n);
    module.address = 0x0A000000u + static_cast<uint32_t>(host);
    module.addressText = velqor::FormatDottedQuad(module.address);
    module.name = "模块-" + std::to_string(n);
    return module;
}

// The list as the window sets it up, shown at width x height.
struct BenchDeviceList {
    BenchDeviceList(int width, int height) {
        for (int c = 0; c < DEVICE_LIST_COLUMNS; ++c)
            model.insertColumn(c, QString::number(c));
        view.setRootIsDecorated(false);
        view.setUniformRowHeights(true);
        view.setModel(&proxy);
        view.resize(width, height);
        view.show();
    }
    BenchDeviceList(const BenchDeviceList&) = delete;
    BenchDeviceList& operator=(const BenchDeviceList&) = delete;

    DeviceListModel model;
    DeviceListProxy proxy{model};
    QTreeView view;
};
