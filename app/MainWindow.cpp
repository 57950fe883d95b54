/*
 * Joins the module list, the information area and the parameter pages to one exchange that sends
 * and receives frames. A search empties the list and adds a row for each module heard; a
 * double-click or Enter makes a row the chosen module and starts reading it; checks, batches,
 * reports and backups work from the selected rows. The constructor builds the helpers, start()
 * creates the pages, connects the widgets and opens the exchange, and the first show sizes the
 * window. Closing saves the layout and shuts the exchange down before the dialog ends.
 */
#include "MainWindow.h"

#include "AboutDialog.h"
#include "BatchLauncher.h"
#include "ChosenModuleTracking.h"
#include "DeviceListColumns.h"
#include "DeviceListSave.h"
#include "DiagnoseDialog.h"
#include "DialogFont.h"
#include "InstructionText.h"
#include "LongRun.h"
#include "ModuleFiles.h"
#include "NetFailureText.h"
#include "ReportLauncher.h"
#include "ResourceInit.h"
#include "RowChecks.h"
#include "Settings.h"
#include "ui_MainWindow.h"

#include "CheckRunner.h"
#include "ConfigTransport.h"
#include "DevicePage.h"
#include "Discovery.h"
#include "KernelLimits.h"
#include "Mac.h"
#include "NetworkPage.h"
#include "ReasonText.h"
#include "TextParsers.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QTabBar>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <utility>

using velqor::DeviceEntry;
using velqor::net::HostAddress;

MainWindow::MainWindow(MessageBoxes& boxes, HostAddressSource hostAddresses,
                       std::unique_ptr<velqor::net::FrameTransport> transport, WindowTiming timing)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                           Qt::WindowCloseButtonHint),
      m_ui(std::make_unique<Ui::MainWindow>()), m_boxes(boxes),
      m_hostAddresses(hostAddresses ? std::move(hostAddresses) : velqor::net::ListHostAddresses),
      m_exchange(*this,
                 transport ? std::move(transport)
                           : std::make_unique<velqor::net::ConfigTransport>(
                                 static_cast<velqor::net::NetErrorSink&>(*this)),
                 timing.requests, std::move(timing.clock)),
      m_pump(m_exchange), m_checksWake([this] {
          // The runner is created later, in the constructor's body, and destroyed before this wake
          // object, so a wake may find none.
          if (m_modbusRunner)
              m_modbusRunner->deliver();
      }),
      m_searchOptions(timing.search), m_boxQueue(boxes, *this, [this] { m_infoLog.refresh(); }) {
    // Lowers a cap that is above the list's row limit and leaves a smaller one alone: MAX_ROWS + 1
    // becomes MAX_ROWS, while 10 stays 10 if the list holds more.
    m_searchOptions.cap = std::min(m_searchOptions.cap, DeviceListModel::MAX_ROWS);
    InitVelqorResources();
    m_ui->setupUi(this);
    setFont(DialogFont());
    m_pageTabs = m_ui->pageTabs;
    m_deviceList = m_ui->deviceList;
    // The view shows the proxy, so the rows it reports are proxy rows. They must go through
    // modelRow() before they are used on m_deviceModel, or a sorted or filtered list would act on
    // the wrong module.
    m_deviceList->setModel(&m_deviceProxy);
    m_columns = std::make_unique<DeviceListColumns>(*m_deviceList, m_deviceModel);
    m_infoLog.attach(m_ui->infoArea);
    // The list and the information area take the extra room; the pages keep
    // their width until the user moves the splitter.
    m_ui->mainSplitter->setStretchFactor(0, 1);
    m_ui->mainSplitter->setStretchFactor(1, 0);
    m_ui->listSplitter->setStretchFactor(0, 1);
    m_ui->listSplitter->setStretchFactor(1, 1);
    m_icon = QIcon(QStringLiteral(":/velqor/icon128.png"));
    m_tracking = std::make_unique<ChosenModuleTracking>(m_deviceModel, m_deviceProxy, *m_deviceList,
                                                        *m_ui->moduleHeader);
    // Built ahead of the row checks and the report launcher, which both take a reference to it and
    // so share its rule of one run at a time.
    m_run = std::make_unique<LongRun>(*m_ui->runProgressBar, *m_ui->stopRunButton, m_infoLog);
    // The workers' results are taken on the UI thread.
    m_modbusRunner = std::make_unique<velqor::modbus::CheckRunner>(m_checksWake.callback());
    m_rowChecks = std::make_unique<RowChecks>(
        m_exchange, *m_modbusRunner, m_infoLog, *m_run,
        [this](const velqor::Mac& mac, const velqor::ops::ModbusCheckResult& result) {
            modbusChecked(mac, result);
        });
    m_reports = std::make_unique<ReportLauncher>(m_exchange, *m_modbusRunner, *this, m_infoLog,
                                                 *m_run, *m_rowChecks);
    // The hooks run when the batch calls them, not here, so they may use the pages and the module
    // tracking although the pages are first made in start().
    m_batch = std::make_unique<BatchLauncher>(
        m_exchange, *m_modbusRunner, *this, m_infoLog,
        BatchLauncher::Hooks{
            [this](const QString& question) { return confirm(question); },
            [this](const velqor::Mac& mac, std::optional<uint32_t> answersAt) {
                onModuleAddressed(mac, answersAt);
            },
            [this](const velqor::Mac& mac, const velqor::ops::ModbusCheckResult& result) {
                modbusChecked(mac, result);
            },
            [this](std::vector<DeviceEntry> modules) {
                m_reports->make(std::move(modules), *m_fileDialogs);
            }});
}

MainWindow::~MainWindow() {
    // The receiver thread must be joined before anything it posts to goes away.
    shutdown();
    // Operations cancel what they wait for as they go: before the exchange goes,
    // which is before the child widgets would.
    m_search.reset();
    // Holds references to both pages, so it has to go before they are deleted below.
    m_moduleFiles.reset();
    m_reports.reset();
    m_batch.reset();
    // A deleted child takes itself off its parent, so the tab widget will not delete the pages a
    // second time.
    delete m_networkPage;
    delete m_devicePage;
    // Every check's operation is gone: the runner stops what is left and joins.
    m_rowChecks.reset();
    // The reports, the batch and the row checks were all handed a reference to the runner, so it
    // goes after them.
    m_modbusRunner.reset();
}

void MainWindow::start() {
    if (m_initialised)
        return;
    // Set at the top so that a second call returns at once; repeating the rest would add the pages
    // and connect the buttons twice. showEvent() and done() also read it to tell whether there is
    // a layout worth restoring or saving.
    m_initialised = true;

    // The window manager owns the window menu: the About and diagnosis entries
    // are in the window's context menu, About also on F1.
    addAction(m_ui->diagnoseAction);
    connect(m_ui->diagnoseAction, &QAction::triggered, this,
            [this] { DiagnoseDialog::ShowFor(this); });
    connect(m_ui->diagnoseButton, &QPushButton::clicked, m_ui->diagnoseAction, &QAction::trigger);
    if (!m_ui->aboutAction->text().isEmpty()) {
        addAction(m_ui->aboutAction);
        setContextMenuPolicy(Qt::ActionsContextMenu);
        connect(m_ui->aboutAction, &QAction::triggered, this, [this] { showAboutBox(); });
    }

    setWindowIcon(m_icon);
    auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    // close() on a visible dialog leads through reject() to done(), so this way out also saves the
    // layout and stops the exchange.
    connect(quit, &QShortcut::activated, this, [this] { close(); });

    m_ui->portEdit->setText(QString::number(static_cast<int>(velqor::CONFIG_PORT)));
    // Read-only, and drawn so: the window's colour, not an edit's.
    for (QLineEdit* edit : {m_ui->localAddressEdit, m_ui->portEdit}) {
        QPalette palette = edit->palette();
        palette.setBrush(QPalette::Base, palette.window());
        edit->setPalette(palette);
    }

    m_columns->setUp();
    m_readings.start();

    m_infoLog.append(QCoreApplication::translate("MainWindow", INSTRUCTION_TEXT).toStdString());
    m_infoLog.refresh();

    m_networkPage = new NetworkPage(*this);
    m_devicePage = new DevicePage(*this);
    m_pageTabs->addTab(m_networkPage, tr("网络参数"));
    m_pageTabs->addTab(m_devicePage, tr("设备参数"));
    m_pageTabs->setCurrentIndex(0);
    // The buttons of the chosen module's files sit beside the tabs, as high as they are.
    m_ui->moduleFileButtons->setFixedHeight(m_pageTabs->tabBar()->sizeHint().height());
    // The corner widget is given the tab widget as its parent, and a widget becomes invisible when
    // its parent changes; hence the show() that follows.
    m_pageTabs->setCornerWidget(m_ui->moduleFileButtons, Qt::TopRightCorner);
    m_ui->moduleFileButtons->show();

    m_networkPage->fillDefaults();
    // Made here and not in the constructor because it takes references to the two pages, which
    // exist only from this point on.
    m_moduleFiles = std::make_unique<ModuleFiles>(static_cast<PageHost&>(*this), *m_networkPage,
                                                  *m_devicePage, this);

    m_deviceList->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Newest on top until a header is clicked; a third click returns to that order.
    m_deviceList->header()->setSortIndicatorClearable(true);
    m_deviceList->header()->setSortIndicator(-1, Qt::AscendingOrder);
    // Switching sorting on sorts at once by the section the header indicates. The indicator was
    // therefore set to -1 first; otherwise the list would start out sorted by a column instead of
    // newest on top.
    m_deviceList->setSortingEnabled(true);
    m_deviceList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_deviceList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { onDeviceListMenu(position); });
    connect(m_ui->deviceFilterEdit, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_deviceProxy.setFilterText(text); });
    connect(m_ui->batchButton, &QPushButton::clicked, this, [this] { onBatchClicked(); });
    connect(m_ui->saveListButton, &QPushButton::clicked, this, [this] { onSaveListClicked(); });
    connect(m_ui->backupButton, &QPushButton::clicked, this,
            [this] { m_moduleFiles->backUp(*m_fileDialogs); });
    connect(m_ui->restoreButton, &QPushButton::clicked, this,
            [this] { m_moduleFiles->restore(*m_fileDialogs); });

    connect(m_ui->searchButton, &QPushButton::clicked, this, [this] { onSearchClicked(); });
    // In an item view mouse events arrive at the viewport and key events at the view itself, so
    // eventFilter() has to be installed on both to see double-clicks and Enter.
    m_deviceList->viewport()->installEventFilter(this);
    m_deviceList->installEventFilter(this);
    // The selection model belongs to the model set in the constructor. Calling setModel() again
    // would give the view another one, and this connection would no longer follow the selection.
    connect(m_deviceList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { m_tracking->updateHeader(); });
    m_tracking->updateHeader();

    // A failure to receive at all has been reported step by step already.
    if (m_exchange.start(m_pump.readyCallback()))
        std::fprintf(stderr, "velqor: receive queue of %d bytes\n",
                     m_exchange.transport().receiveQueueBytes());

    showFirstHostAddress();
    // The last run's size, set before the window shows.
    if (const auto settings = OpenSettings())
        m_sizeRestored =
            restoreGeometry(settings->value(QStringLiteral("window/geometry")).toByteArray());
}

// Sizes the window on the first show after start(). A show before start() leaves m_sized false, so
// the work is still done at a later one, and showing the window again after that keeps whatever
// size the user gave it.
void MainWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Sized once its widgets are visible: hidden ones pass no change up to
    // their layouts, so nothing could be measured before.
    if (m_initialised && !std::exchange(m_sized, true)) {
        if (!m_sizeRestored)
            sizeForFirstShow();
        // Comes after sizeForFirstShow(), so that kept splitter positions replace the ones just
        // calculated.
        restoreSettings();
    }
}

void MainWindow::restoreSettings() {
    const auto settings = OpenSettings();
    if (!settings)
        return;
    // Each fails harmlessly on data it does not know.
    m_ui->mainSplitter->restoreState(
        settings->value(QStringLiteral("window/mainSplitter")).toByteArray());
    m_ui->listSplitter->restoreState(
        settings->value(QStringLiteral("window/listSplitter")).toByteArray());
    bool known = false;
    // An absent key leaves known false and the order as it is. A kept -1 is valid and means no
    // sorted column; a column the list does not have is ignored, so with 8 columns the values -1
    // to 7 would pass and 8 would not.
    const int column = settings->value(QStringLiteral("list/sortColumn")).toInt(&known);
    const int order = settings->value(QStringLiteral("list/sortOrder")).toInt();
    if (known && column >= -1 && column < m_deviceModel.columnCount())
        m_deviceList->header()->setSortIndicator(
            column, order == Qt::DescendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void MainWindow::saveSettings() const {
    const auto settings = OpenSettings();
    if (!settings)
        return;
    settings->setValue(QStringLiteral("window/geometry"), saveGeometry());
    settings->setValue(QStringLiteral("window/mainSplitter"), m_ui->mainSplitter->saveState());
    settings->setValue(QStringLiteral("window/listSplitter"), m_ui->listSplitter->saveState());
    settings->setValue(QStringLiteral("list/sortColumn"),
                       m_deviceList->header()->sortIndicatorSection());
    settings->setValue(QStringLiteral("list/sortOrder"),
                       static_cast<int>(m_deviceList->header()->sortIndicatorOrder()));
}

void MainWindow::openReadingsView() {
    // The view keeps this function and calls it later, so it asks the tracking for the limits at
    // that moment instead of holding a copy from when the view was opened.
    m_readings.openView(*m_fileDialogs, [this](const velqor::Mac& mac) {
        // The limits are known of the module the pages read.
        return m_tracking->deviceParamsOf(mac);
    });
}

// Runs from done() and again from the destructor, so both calls have to bear being repeated.
void MainWindow::shutdown() {
    m_readings.watch().forgetAll();
    m_exchange.shutdown();
}

void MainWindow::sizeForFirstShow() {
    // The list wide enough for every column whole, and the window around it.
    const int listWidth = m_columns->wholeListWidth();
    // The list's side: its own controls, or the list and the margins around it.
    const auto sideways = [](const QLayout* layout) {
        return layout->contentsMargins().left() + layout->contentsMargins().right();
    };
    // The wider of the two decides. With controls needing 500, a list of 700 and margins of 18
    // around it, the side is 718. A page side of 400, a handle of 5 and window margins of 18 then
    // make the window 1141 wide, unless its own minimum is more.
    const int listSide = std::max(m_ui->listSide->minimumSizeHint().width(),
                                  listWidth + sideways(m_ui->listPane->layout()) +
                                      sideways(m_ui->listSide->layout()));
    const int pageSide = m_ui->pageSide->minimumSizeHint().width();
    const QMargins margins = layout()->contentsMargins();
    resize(std::max(minimumSizeHint().width(), listSide + pageSide +
                                                   m_ui->mainSplitter->handleWidth() +
                                                   margins.left() + margins.right()),
           minimumSizeHint().height());
    // Lays the window out now instead of at a later event, so that the splitters already have
    // their new size when they are divided and the height is read below.
    layout()->activate();
    m_ui->mainSplitter->setSizes({listSide, pageSide});
    const int listHeight = m_ui->listSplitter->height();
    // The second part is the remainder, so an odd height loses no pixel: 401 becomes 200 and 201.
    m_ui->listSplitter->setSizes({listHeight / 2, listHeight - listHeight / 2});
}

void MainWindow::showFirstHostAddress() {
    const std::vector<HostAddress> addresses = m_hostAddresses();
    m_ui->localAddressEdit->setText(
        addresses.empty()
            ? QString()
            : QString::fromStdString(velqor::FormatDottedQuad(addresses.front().address)));
    fillAdapterCombo(addresses);
}

// Rebuilds the choice of adapters and keeps the user's selection by interface name, which each
// entry carries as its data. An interface with two addresses gets two entries with the same name;
// either stands for the whole interface, because searchAddresses() looks at the name alone.
void MainWindow::fillAdapterCombo(const std::vector<HostAddress>& hosts) {
    QComboBox* combo = m_ui->adapterCombo;
    const QString chosen = combo->currentData().toString();
    combo->clear();
    combo->addItem(tr("全部网卡"), QString());
    for (const HostAddress& host : hosts) {
        const QString name = QString::fromStdString(host.interfaceName);
        combo->addItem(QStringLiteral("%1  %2").arg(
                           name, QString::fromStdString(velqor::FormatDottedQuad(host.address))),
                       name);
    }
    // findData() gives -1 when the chosen interface is gone, and max() turns that into 0, the
    // entry for all adapters. The first fill, with nothing chosen yet, ends there too.
    combo->setCurrentIndex(std::max(0, combo->findData(chosen)));
    // Never narrower than its longest entry.
    combo->setMinimumWidth(combo->sizeHint().width());
}

std::vector<HostAddress> MainWindow::searchAddresses(const std::vector<HostAddress>& hosts) const {
    const QString chosen = m_ui->adapterCombo->currentData().toString();
    // The entry for all adapters carries an empty name, so nothing is filtered out.
    if (chosen.isEmpty())
        return hosts;
    return velqor::net::OnInterfaces(hosts, {chosen.toStdString()});
}

void MainWindow::showMessage(const QString& text) {
    m_boxQueue.open(QCoreApplication::applicationName(), text, MessageBoxes::Icon::None);
}

bool MainWindow::confirm(const QString& question) {
    return m_boxes.ask(this, QCoreApplication::applicationName(), question);
}

void MainWindow::warnWriteRefused() {
    // The line says each refusal; one box says it is worth a look.
    m_boxQueue.openOnce(tr("警告"), tr("下载网络参数失败"), MessageBoxes::Icon::Question);
}

void MainWindow::moduleAnswersAs(const velqor::Mac& oldMac, const DeviceEntry& module) {
    // The watch goes by MAC, and this one no longer names the module. It is read again once a
    // check finds it under its new MAC.
    m_readings.watch().forget(oldMac);
    m_tracking->answersAs(oldMac, module);
}

void MainWindow::moduleMoved(const velqor::Mac& mac, uint32_t address) {
    // Read again where it is once a check finds it there.
    m_readings.watch().forget(mac);
    m_tracking->moved(mac, address);
}

void MainWindow::readChosenModuleAgain() {
    m_networkPage->read();
    m_devicePage->read();
}

// Copies the modules in the model's own order, including rows the filter hides. Being copies, they
// stay valid for a run that goes on after a new search has emptied the list.
std::vector<DeviceEntry> MainWindow::listedModules() const {
    std::vector<DeviceEntry> modules;
    modules.reserve(static_cast<size_t>(m_deviceModel.rowCount()));
    for (int row = 0; row < m_deviceModel.rowCount(); ++row)
        modules.push_back(*m_deviceModel.module(row));
    return modules;
}

std::optional<DeviceEntry> MainWindow::listedModuleAt(uint32_t address,
                                                      const velqor::Mac& mac) const {
    // The model hands out a pointer to its own entry; the caller gets a copy, which stays usable
    // when rows are removed.
    if (const DeviceEntry* other = m_deviceModel.otherModuleAt(address, mac))
        return *other;
    return std::nullopt;
}

// The box and the line are decided separately, so a failure may bring one, both or neither.
void MainWindow::report(const velqor::net::NetFailure& failure) {
    if (const QString text = NetFailureText(failure); !text.isEmpty())
        showMessage(text);
    // No box for these, but never silence: without them no reply ever arrives.
    if (const std::string line = NetFailureLine(failure); !line.empty()) {
        // Remembered because a new search clears the information area and has to write these lines
        // again.
        m_standingLines.push_back(line);
        m_infoLog.append(line);
        m_infoLog.refresh();
    }
}

void MainWindow::onSearchClicked() {
    // The search still running ends first, unheard: its summary belongs to the old list.
    m_search.reset();
    m_exchange.endSearch();
    m_infoLog.clear();
    m_infoLog.refresh();
    // Still true for this search: without them nothing it sends is answered.
    for (const std::string& line : m_standingLines)
        m_infoLog.append(line);
    m_infoLog.append(InfoLine(tr("搜索...")));
    const std::vector<HostAddress> hosts = m_hostAddresses();
    // Refilled before searchAddresses() reads it. If the chosen adapter has gone, the combo falls
    // back to all adapters, and the search does not go by a name that no address has.
    fillAdapterCombo(hosts);
    m_exchange.refreshAdapterSlots(searchAddresses(hosts));
    m_deviceModel.setHostAddresses(hosts);
    // Interface indexes can stand for other adapters by now, so each name is looked up afresh
    // during this search.
    m_adapterNames.clear();
    // The user's sort stays; without one the new list is newest on top.
    m_listFullNoted = false;
    // The watch is emptied together with the rows, so no reading is left that belongs to a row of
    // the old list. Modules found again are read once they have been checked again.
    m_readings.watch().forgetAll();
    m_deviceModel.removeAllRows();
    m_search = std::make_unique<velqor::ops::SearchRounds>(
        m_exchange, m_searchOptions,
        [this](const velqor::ops::FoundModule& module) { onModuleHeard(module); },
        [this](const velqor::ops::SearchResult& result) { onSearchDone(result); });
    // Started only after m_search holds it, so that stopSearch() called from one of its callbacks
    // finds this search.
    m_search->start();
    m_infoLog.refresh();
}

void MainWindow::stopSearch() {
    if (m_search)
        m_search->stop();
}

// Gives model rows in the order the user sees them. The selection may come in any order, so it is
// sorted by view row before the rows are mapped: view rows 2 and 0 become 0 and 2, and if these
// are model rows 7 and 3 the result is 7, 3. Sorting after the mapping would lose the visible
// order.
std::vector<int> MainWindow::selectedRows() const {
    QModelIndexList selected = m_deviceList->selectionModel()->selectedRows();
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<int> rows;
    for (const QModelIndex& index : selected)
        rows.push_back(m_deviceProxy.modelRow(index));
    return rows;
}

std::vector<DeviceEntry> MainWindow::selectedModules() const {
    std::vector<DeviceEntry> modules;
    for (int row : selectedRows())
        modules.push_back(*m_deviceModel.module(row));
    return modules;
}

void MainWindow::onDeviceListMenu(const QPoint& position) {
    const int row = m_deviceProxy.modelRow(m_deviceList->indexAt(position));
    const DeviceEntry* module = m_deviceModel.module(row);
    // A click on the empty area below the rows finds no module, and no menu opens.
    if (!module)
        return;
    auto* menu = new QMenu(m_deviceList);
    menu->setObjectName(QStringLiteral("deviceListMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The texts are copied out now because the menu does not block: a row may move or go while it
    // shows, and neither the pointer nor the row number would then be good when an entry is
    // clicked.
    const QString ip = QString::fromStdString(module->addressText);
    const QString mac = QString::fromStdString(velqor::MacDashedText(module->mac));
    QStringList cells;
    for (int c = 0; c < m_deviceModel.columnCount(); ++c)
        cells << m_deviceModel.text(row, c);
    const QString whole = cells.join(QLatin1Char('\t'));
    const auto add = [&](const char* name, const QString& text, std::function<void()> run) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, std::move(run));
    };
    add("copyIpAction", tr("复制IP"), [this, ip] { copyToClipboard(ip); });
    add("copyMacAction", tr("复制MAC"), [this, mac] { copyToClipboard(mac); });
    add("copyRowAction", tr("复制整行"), [this, whole] { copyToClipboard(whole); });
    menu->addSeparator();
    // From here on the entries work on the rows selected when they are triggered, whereas the copy
    // entries above keep to the row that was clicked.
    add("batchAction", m_ui->batchButton->text(), [this] { onBatchClicked(); });
    add("modbusCheckAction", tr("检测Modbus"), [this] { onModbusCheckRows(); });
    add("reportAction", tr("生成报告..."), [this] { onReportRows(); });
    add("backupRowsAction", tr("备份..."), [this] { onBackupRows(); });
    menu->addSeparator();
    add("readingsAction", tr("实时数据..."), [this] { openReadingsView(); });
    add("profileAction", tr("寄存器配置..."), [this] { m_readings.editProfile(*m_fileDialogs); });
    // popup(), not exec(): replies go on while the menu shows.
    menu->popup(m_deviceList->viewport()->mapToGlobal(position));
}

velqor::modbus::CheckRunner& MainWindow::modbusRunner() {
    return *m_modbusRunner;
}

ChosenModule& MainWindow::chosen() {
    return m_tracking->chosen();
}

BatchAddressDialog* MainWindow::batchDialog() const {
    return m_batch->dialog();
}

bool MainWindow::checkingRows() const {
    return m_rowChecks->running();
}

void MainWindow::onModbusCheckRows() {
    m_rowChecks->start(selectedModules(), listedModules());
}

void MainWindow::modbusChecked(const velqor::Mac& mac,
                               const velqor::ops::ModbusCheckResult& result) {
    // checked() is asked first, so the check's answer counts only where a check was really made.
    // In the other cases the row is marked as not answering, and the line says what happened.
    m_deviceModel.setModbusOutcome(mac, result.checked() && result.check.answers(),
                                   ModbusCheckLine(result));
    // From now on its readings are shown beside it.
    m_readings.checked(mac, result);
}

void MainWindow::onBackupRows() {
    // The hooks lend the backup the window's single long run. When the first one returns false,
    // another run holds it, and LongRun has already told the user so.
    m_moduleFiles->backUpRows(
        selectedModules(), listedModules(), *m_fileDialogs,
        ModuleFiles::RunHooks{[this](size_t total, std::function<void()> stop) {
                                  return m_run->begin(total, std::move(stop));
                              },
                              [this](size_t ended, size_t total) { m_run->progress(ended, total); },
                              [this] { m_run->end(); }});
}

void MainWindow::onReportRows() {
    std::vector<DeviceEntry> modules;
    for (int row : selectedRows())
        modules.push_back(*m_deviceModel.module(row));
    m_reports->make(std::move(modules), *m_fileDialogs);
}

void MainWindow::copyToClipboard(const QString& text) {
    QApplication::clipboard()->setText(text);
}

void MainWindow::onBatchClicked() {
    m_batch->open(selectedModules(), listedModules());
}

void MainWindow::onModuleAddressed(const velqor::Mac& mac, std::optional<uint32_t> answersAt) {
    // Empty on DHCP: it still answers from the address it was given.
    if (answersAt)
        m_tracking->moved(mac, *answersAt);
    // The pages show the chosen module alone, so a change to another one needs no new read. The
    // address was moved just before, so that the read goes to where the module now answers.
    if (m_tracking->isChosen(mac))
        m_networkPage->readReaddressed();
    m_tracking->updateHeader();
}

void MainWindow::onSaveListClicked() {
    const QString line = SaveDeviceList(this, *m_fileDialogs, m_deviceModel, m_deviceProxy);
    // An empty text means there is nothing to report, so the information area stays as it is.
    if (line.isEmpty())
        return;
    m_infoLog.append(InfoLine(line));
    m_infoLog.refresh();
}

// Remembers each name by interface index until the next search, so 200 replies through one adapter
// cost a single lookup. An empty name is remembered as well and is not looked up again.
QString MainWindow::adapterName(int interfaceIndex) {
    const auto known = m_adapterNames.constFind(interfaceIndex);
    if (known != m_adapterNames.cend())
        return *known;
    const QString name = QString::fromStdString(velqor::net::InterfaceName(interfaceIndex));
    m_adapterNames.insert(interfaceIndex, name);
    return name;
}

void MainWindow::onDeviceListDoubleClicked() {
    // Leaves before anything is cleared, so without a highlighted row the MAC field and the
    // information area keep what they show.
    if (!m_tracking->chooseHighlighted())
        return;
    m_networkPage->setMacText(
        QString::fromStdString(velqor::MacDashedText(m_tracking->chosen().selectedDeviceMac)));
    m_infoLog.clear();
    m_infoLog.append(InfoLine(tr("读取参数...")));
    m_networkPage->read();
    m_infoLog.refresh();
}

void MainWindow::showAboutBox() {
    // exec() runs an event loop of its own, so replies are still handled while the box is open,
    // and the dialog can live on the stack.
    AboutDialog about(this);
    about.setWindowIcon(m_icon);
    about.exec();
}

void MainWindow::onModuleHeard(const velqor::ops::FoundModule& module) {
    // A module heard through several interfaces is listed with the first of them; with none
    // recorded the name stays empty.
    const QString adapter =
        module.interfaces.empty() ? QString() : adapterName(module.interfaces.front());
    if (!m_deviceModel.insertAtTop(module.entry, adapter)) {
        // The exchange makes the notice appear once per search, however many more modules answer;
        // onSearchClicked() resets the flag.
        if (!std::exchange(m_listFullNoted, true)) {
            m_infoLog.append(InfoLine(
                tr("设备列表已满 %1 行，其余应答不再列出").arg(DeviceListModel::MAX_ROWS)));
            m_infoLog.refresh();
        }
        return;
    }
    m_infoLog.append(InfoLine(tr("搜索到设备")));
    m_infoLog.refresh();
}

void MainWindow::onSearchDone(const velqor::ops::SearchResult& result) {
    // A capped search has found more than it lists, so it is worded as "more than" and not as an
    // exact number. The advice on causes is kept for a search that found nothing at all.
    if (result.capped) {
        m_infoLog.append(InfoLine(tr("共搜索到超过 %1 个设备").arg(DeviceListModel::MAX_ROWS)));
    } else if (!result.modules.empty()) {
        m_infoLog.append(InfoLine(tr("共搜索到 %1 个设备").arg(result.modules.size())));
    } else {
        // The usual causes, in the order velqorctl doctor checks them.
        m_infoLog.append(InfoLine(tr("未搜索到设备。请检查：网线和网卡（需有IPv4地址）、广播路由、"
                                     "UDP 1901端口是否被其他程序占用、防火墙是否允许UDP 1901端口"
                                     "的应答进入、接收队列大小、反向路径过滤（rp_filter）")));
        m_infoLog.append(InfoLine(tr("点击“诊断...”可逐项检查并给出解决方法（与 velqorctl "
                                     "doctor 相同）")));
    }
    // Raising rmem_max is advised only where it is lower than the advice.
    if (result.kernelDrops > 0 && velqor::net::RmemMaxBelowAdvised(velqor::net::ReadRmemMax()))
        m_infoLog.append(InfoLine(tr("有 %1 个应答因接收队列已满被丢弃：请提高 net.core.rmem_max"
                                     "（例如 sudo sysctl -w net.core.rmem_max=4194304）后重新搜索")
                                      .arg(result.kernelDrops)));
    else if (result.kernelDrops > 0)
        m_infoLog.append(
            InfoLine(tr("有 %1 个应答因接收队列已满被丢弃：请重新搜索").arg(result.kernelDrops)));
    // Follows either wording above. With 3 dropped replies and rmem_max already high enough, the
    // user reads two lines: to search again, and where to look up the queue size.
    if (result.kernelDrops > 0)
        m_infoLog.append(InfoLine(tr("点击“诊断...”可查看接收队列的大小和解决方法")));
    m_infoLog.refresh();
}

void MainWindow::onFrameSent(std::span<const uint8_t>) {
    // The bytes themselves are not needed; that a frame went out is reason enough to arm the pump.
    m_pump.arm();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Neither Enter nor Esc may end the window and lose the list and every value
    // read; the close box and Ctrl+Q do.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)) {
        // Returning without calling QDialog is what keeps the window open, since its handler turns
        // Enter into a click on the default button and Esc into reject(). Esc together with a
        // modifier is still passed on.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Not consumed: the event goes on to the base class, and the view still gets its double-click.
    if (watched == m_deviceList->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // The press before it has already selected the row under the pointer.
        onDeviceListDoubleClicked();
    }
    if (watched == m_deviceList && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter reads the highlighted row, as a double-click does.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            onDeviceListDoubleClicked();
            // Consumed, so that the view does not act on the same key as well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void MainWindow::done(int result) {
    // Saved while the window is still visible, because QDialog::done() hides it. A second call
    // finds it hidden and saves nothing, and a window that was never started cannot overwrite the
    // kept layout with its raw one.
    if (m_initialised && isVisible())
        saveSettings();
    shutdown();
    QDialog::done(result);
}
