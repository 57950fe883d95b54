#pragma once
// The main window: local information, Search, the device list, the information
// area and the tab control with the two pages. Widgets and wiring only: the
// exchange with the modules (requests, replies, the chosen module's state) is
// ConfigExchange's, which the window hosts and hands to its pages.

#include "DeviceListModel.h"
#include "ExchangePump.h"
#include "InfoLog.h"
#include "MessageBoxes.h"

#include "ConfigExchange.h"
#include "HostAddresses.h"
#include "NetErrorSink.h"
#include "PageHost.h"

#include <QDialog>
#include <QIcon>
#include <QSet>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Ui {
class MainWindow;
}
class NetworkPage;
class DevicePage;
class QTabWidget;
class QTreeView;

class MainWindow : public QDialog,
                   private PageHost,
                   private velqor::exchange::ExchangeListener,
                   private velqor::net::NetErrorSink {
    Q_OBJECT
public:
    using HostAddressSource = std::function<std::vector<velqor::net::HostAddress>()>;

    // boxes must outlive the window. The host addresses are listed by net/ unless a
    // source is given; the local address edit and the adapter slots use the same list.
    // The real transport is used unless one is given (a fake, in tests).
    explicit MainWindow(MessageBoxes& boxes, HostAddressSource hostAddresses = {},
                        std::unique_ptr<velqor::net::FrameTransport> transport = nullptr);
    ~MainWindow() override;

    // Builds the window and starts receiving; runs once.
    void start();
    // Slots closed, receiver stopped and joined, receiving endpoint closed.
    // Every way out of the window runs it; idempotent.
    void shutdown();

    InfoLog& infoLog() { return m_infoLog; }
    velqor::exchange::ConfigExchange& exchange() override { return m_exchange; }
    NetworkPage* networkPage() const { return m_networkPage; }
    DevicePage* devicePage() const { return m_devicePage; }
    DeviceListModel& deviceListModel() { return m_deviceModel; }

    // A box captioned with the application's name.
    void showMessage(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    struct WaitingBox {
        QString caption;
        QString text;
        MessageBoxes::Icon icon = MessageBoxes::Icon::None;
    };

    void onSearchClicked();
    void onDeviceListDoubleClicked();
    void onTabChanged();
    void showAboutBox();
    std::optional<int> highlightedRow() const;
    // Which module the pages show, above them.
    void updateModuleHeader();

    // Boxes wait in line and none blocks.
    void openBox(const QString& caption, const QString& text, MessageBoxes::Icon icon);
    void openNextBox();

    InfoArea& info() override { return m_infoLog; }
    bool confirm(const QString& question) override;
    void warnWriteRefused() override;
    void moduleMacChanged(const velqor::Mac& oldMac, const velqor::DeviceEntry& module) override;

    void onSearchReply(const velqor::DeviceEntry& entry,
                       const velqor::exchange::Arrival& arrival) override;
    void onSearchEnded(const velqor::exchange::SearchSummary& summary) override;
    void onRequestEnded(const velqor::exchange::RequestOutcome& outcome) override;
    void onUnansweredReply(const velqor::Reply& reply,
                           const velqor::exchange::Arrival& arrival) override;
    void onFrameSent(std::span<const uint8_t> frame) override;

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
    velqor::exchange::ConfigExchange m_exchange;
    ExchangePump m_pump;
    // Modules that answered the last search, by MAC as a number: a hash set
    // empties at once at the next search, even after a storm.
    QSet<quint64> m_searchHeard;
    bool m_searchHeardMore = false; // ...and more than the list holds
    bool m_listFullNoted = false;   // the line about the list's cap was written
    std::deque<WaitingBox> m_waitingBoxes;
    std::optional<WaitingBox> m_openBox;
    bool m_initialised = false;
};
