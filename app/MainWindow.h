#pragma once
// The main window: local information, Search, the device list, the information
// area and the tab control with the two pages. It owns the transport and the
// protocol state, and every reply is dispatched here.

#include "DeviceListModel.h"
#include "InfoLog.h"
#include "MessageBoxes.h"
#include "NetFailureText.h"

#include "net/ConfigTransport.h"
#include "net/HostAddresses.h"
#include "net/NetErrorSink.h"
#include "protocol/ReplyDispatch.h"

#include <QDialog>
#include <QIcon>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace Ui {
class MainWindow;
}
class NetworkPage;
class DevicePage;
class QTabWidget;
class QTreeView;

class MainWindow : public QDialog, private velqor::ReplyHandler, private velqor::net::NetErrorSink {
    Q_OBJECT
public:
    using HostAddressSource = std::function<std::vector<velqor::net::HostAddress>()>;

    // boxes must outlive the window. The host addresses are listed by net/ unless a
    // source is given; the local address edit and the adapter slots use the same list.
    explicit MainWindow(MessageBoxes& boxes, HostAddressSource hostAddresses = {});
    ~MainWindow() override;

    // Builds the window and starts the transport; runs once.
    void start();
    // Slots closed, receiver stopped and joined, receiving endpoint closed.
    // Every way out of the window runs it; idempotent.
    void shutdown();

    void refreshAdapterSlots();
    void broadcastFrame(std::span<const uint8_t> frame);

    InfoLog& infoLog() { return m_infoLog; }
    velqor::ConfigState& state() { return m_state; }
    const velqor::net::ConfigTransport& transport() const { return m_transport; }
    NetworkPage* networkPage() const { return m_networkPage; }
    DevicePage* devicePage() const { return m_devicePage; }
    DeviceListModel& deviceListModel() { return m_deviceModel; }

    // A box captioned with the application's name.
    void showMessage(const QString& text);

public Q_SLOTS:
    // One received datagram, on the UI thread, in arrival order.
    void onFrameReceived(const std::vector<uint8_t>& datagram);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    void onSearchClicked();
    void onDeviceListDoubleClicked();
    void onTabChanged();
    void showAboutBox();
    void addDeviceRow(const velqor::DeviceEntry& entry);
    void showWriteNetResult(uint8_t status);

    void onSearchReply(const velqor::DeviceEntry& entry) override;
    void onReadNetReply(const velqor::NetParamRecord& record) override;
    void onWriteNetResult(uint8_t status) override;
    void onDeviceParamReply(velqor::DeviceParamReplyKind kind) override;
    void onUnhandledReply(uint8_t command) override;

    void report(const velqor::net::NetFailure& failure) override;

    void setUpDeviceListColumns();
    void placePages();
    void showFirstHostAddress();

    std::unique_ptr<Ui::MainWindow> m_ui;
    MessageBoxes& m_boxes;
    HostAddressSource m_hostAddresses;

    QTabWidget* m_pageTabs = nullptr;
    QTreeView* m_deviceList = nullptr;
    DeviceListModel m_deviceModel;
    QIcon m_icon;
    NetworkPage* m_networkPage = nullptr;
    DevicePage* m_devicePage = nullptr;

    InfoLog m_infoLog;
    velqor::ConfigState m_state;
    velqor::net::ConfigTransport m_transport;
    bool m_initialised = false;
};
