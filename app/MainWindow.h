#pragma once
// The main window: local information, Search, the device list, the information
// area and the tab control with the two pages. It builds the window and wires
// its parts; the list's columns, its checks, readings and saving, the batch, the
// report, the chosen module and the message boxes each have a class of their
// own. The exchange with the modules is ConfigExchange's and the operations on
// them are ops/'s; the window hosts the exchange for its pages (PageHost).

#include "DeviceListModel.h"
#include "DeviceListProxy.h"
#include "ExchangePump.h"
#include "FileDialogs.h"
#include "InfoLog.h"
#include "ListReadings.h"
#include "MessageBoxQueue.h"
#include "ThreadWake.h"

#include "ConfigExchange.h"
#include "HostAddresses.h"
#include "NetErrorSink.h"
#include "PageHost.h"
#include "SearchRounds.h"

#include <QDialog>
#include <QHash>
#include <QIcon>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Ui {
class MainWindow;
}
class BatchAddressDialog;
class BatchLauncher;
class ChosenModuleTracking;
class DeviceListColumns;
class LongRun;
class ModuleFiles;
class ReportLauncher;
class RowChecks;
class NetworkPage;
class DevicePage;
class QTabWidget;
class QTreeView;

// How the window times its requests, and the clock it reads. A read or a write
// ends within a few seconds: two attempts, two seconds each. Answers for one MAC
// are collected a little longer after the first, so that two modules sharing a
// MAC are seen to disagree: on one LAN they answer within milliseconds of each
// other, and every step of a batch waits this long. Tests give shorter times or
// a fake clock.
struct WindowTiming {
    velqor::exchange::RequestTiming requests{std::chrono::seconds(2), 1,
                                             std::chrono::milliseconds(50)};
    // A click's search; it keeps as many modules as the list shows.
    velqor::ops::SearchOptions search;
    std::shared_ptr<velqor::exchange::ExchangeClock> clock = velqor::exchange::SteadyClock();
};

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
                        std::unique_ptr<velqor::net::FrameTransport> transport = nullptr,
                        WindowTiming timing = {});
    ~MainWindow() override;

    // Builds the window and starts receiving; runs once.
    void start();
    // Slots closed, receiver stopped and joined, receiving endpoint closed.
    // Every way out of the window runs it; idempotent.
    void shutdown();

    InfoLog& infoLog() { return m_infoLog; }
    // A search click's rounds are still running.
    [[nodiscard]] bool searching() const { return m_search && m_search->running(); }
    // Ends the search's rounds now, its summary line with what was heard.
    void stopSearch();
    velqor::exchange::ConfigExchange& exchange() override { return m_exchange; }
    // The module the pages show and write, and what was read from it.
    ChosenModule& chosen() override;
    NetworkPage* networkPage() const { return m_networkPage; }
    DevicePage* devicePage() const { return m_devicePage; }
    DeviceListModel& deviceListModel() { return m_deviceModel; }
    // Reads the modules whose Modbus-TCP check found them, for the list's reading columns.
    ReadingWatch& readingWatch() { return m_readings.watch(); }
    // "实时数据" while it is open.
    ReadingsView* readingsView() const { return m_readings.view(); }
    // The list as the view shows it, sorted and filtered.
    DeviceListProxy& deviceListView() { return m_deviceProxy; }
    // Runs the Modbus-TCP checks of the pages, the list and the batch.
    velqor::modbus::CheckRunner& modbusRunner() override;
    // The list's checks of its rows are still running.
    [[nodiscard]] bool checkingRows() const;
    // The batch dialog while one is open.
    BatchAddressDialog* batchDialog() const;
    // Where backups, restores and saved lists ask for files (the real dialogs
    // unless a test gives others, which must outlive the window).
    void useFileDialogs(FileDialogs& dialogs) { m_fileDialogs = &dialogs; }

    // A box captioned with the application's name.
    void showMessage(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    void onSearchClicked();
    void onDeviceListDoubleClicked();
    void showAboutBox();
    // The model's rows of the selected rows, in the order shown.
    std::vector<int> selectedRows() const;
    // Their modules.
    std::vector<velqor::DeviceEntry> selectedModules() const;
    void onDeviceListMenu(const QPoint& position);
    void copyToClipboard(const QString& text);
    // Checks the selected rows' modules over Modbus-TCP, a result line each.
    void onModbusCheckRows();
    // "备份..." of the selected rows: each module's files into one folder.
    void onBackupRows();
    // "生成报告..." of the selected rows, or of a batch's modules at its end.
    void onReportRows();
    void onBatchClicked();
    void onModuleAddressed(const velqor::Mac& mac, std::optional<uint32_t> answersAt);
    void onSaveListClicked();
    void openReadingsView();
    // The name of the adapter with this index, looked up once per search.
    QString adapterName(int interfaceIndex);

    InfoArea& info() override { return m_infoLog; }
    bool confirm(const QString& question) override;
    void warnWriteRefused() override;
    void moduleAnswersAs(const velqor::Mac& oldMac, const velqor::DeviceEntry& module) override;
    void moduleMoved(const velqor::Mac& mac, uint32_t address) override;
    void readChosenModuleAgain() override;
    void modbusChecked(const velqor::Mac& mac,
                       const velqor::ops::ModbusCheckResult& result) override;
    const velqor::formats::ReadingProfile& readingProfile() const override {
        return m_readings.watch().profile();
    }
    std::chrono::milliseconds readingPeriod() const override { return m_readings.watch().period(); }
    std::vector<velqor::DeviceEntry> listedModules() const override;
    std::optional<velqor::DeviceEntry> listedModuleAt(uint32_t address,
                                                      const velqor::Mac& mac) const override;

    // A module heard for the first time in this search, and the search's end.
    void onModuleHeard(const velqor::ops::FoundModule& module);
    void onSearchDone(const velqor::ops::SearchResult& result);
    void onFrameSent(std::span<const uint8_t> frame) override;

    void report(const velqor::net::NetFailure& failure) override;

    // Opens at a size that shows every column of the list whole and both pages.
    void sizeForFirstShow();
    // The splitters and the list's sort of the last run, when kept.
    void restoreSettings();
    void saveSettings() const;
    void showFirstHostAddress();
    // Lists every adapter with its IPv4 address after "all adapters", keeping
    // the one chosen while it is there.
    void fillAdapterCombo(const std::vector<velqor::net::HostAddress>& hosts);
    // The addresses a search broadcasts from: all, or the chosen adapter's.
    std::vector<velqor::net::HostAddress>
    searchAddresses(const std::vector<velqor::net::HostAddress>& hosts) const;

    std::unique_ptr<Ui::MainWindow> m_ui;
    MessageBoxes& m_boxes;
    HostAddressSource m_hostAddresses;

    QTabWidget* m_pageTabs = nullptr;
    QTreeView* m_deviceList = nullptr;
    DeviceListModel m_deviceModel;
    DeviceListProxy m_deviceProxy{m_deviceModel};
    ListReadings m_readings{m_deviceModel, *this, m_infoLog};
    std::unique_ptr<DeviceListColumns> m_columns;
    QHash<int, QString> m_adapterNames;
    QtFileDialogs m_qtFileDialogs;
    FileDialogs* m_fileDialogs = &m_qtFileDialogs;
    std::unique_ptr<ModuleFiles> m_moduleFiles;
    QIcon m_icon;
    NetworkPage* m_networkPage = nullptr;
    DevicePage* m_devicePage = nullptr;

    InfoLog m_infoLog;
    velqor::exchange::ConfigExchange m_exchange;
    ExchangePump m_pump;
    // Outlives the runner, whose workers call it until the runner is gone.
    ThreadWake m_checksWake;
    velqor::ops::SearchOptions m_searchOptions; // each click's
    std::unique_ptr<ChosenModuleTracking> m_tracking;
    std::unique_ptr<velqor::ops::SearchRounds> m_search;
    std::unique_ptr<velqor::modbus::CheckRunner> m_modbusRunner;
    std::unique_ptr<LongRun> m_run;
    std::unique_ptr<RowChecks> m_rowChecks;
    std::unique_ptr<ReportLauncher> m_reports;
    std::unique_ptr<BatchLauncher> m_batch;
    bool m_listFullNoted = false; // the line about the list's cap was written
    // Failures to receive at all (the port taken): shown again at each search.
    std::vector<std::string> m_standingLines;
    MessageBoxQueue m_boxQueue;
    bool m_initialised = false;
    bool m_sized = false;        // sized for its first show
    bool m_sizeRestored = false; // to the last run's size
};
