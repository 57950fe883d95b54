#include "MainWindow.h"

#include "AboutDialog.h"
#include "DialogFont.h"
#include "InstructionText.h"
#include "NetFailureText.h"
#include "ResourceInit.h"
#include "ui_MainWindow.h"

#include "ConfigTransport.h"
#include "DevicePage.h"
#include "Discovery.h"
#include "Mac.h"
#include "NetworkPage.h"
#include "ParamBlock.h"
#include "TextParsers.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTabBar>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

using velqor::DeviceEntry;
using velqor::net::HostAddress;

namespace {

// A read or a write ends within a few seconds: two attempts, two seconds each.
constexpr velqor::exchange::RequestTiming REQUEST_TIMING{std::chrono::seconds(2), 1};
// Where the package puts the page on an empty search and dropped replies.
constexpr const char* TROUBLESHOOTING_PAGE = "/usr/share/doc/velqor/troubleshooting.md";
// A search ends once no reply came for this long, and at the latest after the limit.
constexpr velqor::exchange::SearchWindow SEARCH_WINDOW{std::chrono::milliseconds(1500),
                                                       std::chrono::seconds(10)};

} // namespace

MainWindow::MainWindow(MessageBoxes& boxes, HostAddressSource hostAddresses,
                       std::unique_ptr<velqor::net::FrameTransport> transport)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_ui(std::make_unique<Ui::MainWindow>()), m_boxes(boxes),
      m_hostAddresses(hostAddresses ? std::move(hostAddresses) : velqor::net::ListHostAddresses),
      m_exchange(*this,
                 transport ? std::move(transport)
                           : std::make_unique<velqor::net::ConfigTransport>(
                                 static_cast<velqor::net::NetErrorSink&>(*this)),
                 REQUEST_TIMING),
      m_pump(m_exchange) {
    InitVelqorResources();
    m_ui->setupUi(this);
    setFont(DialogFont());
    m_pageTabs = m_ui->pageTabs;
    m_deviceList = m_ui->deviceList;
    m_deviceList->setModel(&m_deviceModel);
    m_infoLog.attach(m_ui->infoArea);
    m_icon = QIcon(QStringLiteral(":/velqor/icon128.png"));
}

MainWindow::~MainWindow() {
    // The receiver thread must be joined before anything it posts to goes away.
    shutdown();
}

void MainWindow::start() {
    if (m_initialised)
        return;
    m_initialised = true;

    // The window manager owns the window menu: the About entry is in the
    // window's context menu and on F1.
    if (!m_ui->aboutAction->text().isEmpty()) {
        addAction(m_ui->aboutAction);
        setContextMenuPolicy(Qt::ActionsContextMenu);
        connect(m_ui->aboutAction, &QAction::triggered, this, [this] { showAboutBox(); });
    }

    setWindowIcon(m_icon);

    m_ui->portEdit->setText(QString::number(static_cast<int>(velqor::CONFIG_PORT)));

    setUpDeviceListColumns();

    m_infoLog.append(QCoreApplication::translate("MainWindow", INSTRUCTION_TEXT).toStdString());
    m_infoLog.refresh();

    m_pageTabs->insertTab(0, new QWidget(m_pageTabs), tr("网络参数"));
    m_pageTabs->insertTab(1, new QWidget(m_pageTabs), tr("设备参数"));

    m_networkPage = new NetworkPage(*this, m_pageTabs);
    m_devicePage = new DevicePage(*this, m_pageTabs);
    placePages();

    m_networkPage->show();
    m_devicePage->hide();
    m_pageTabs->setCurrentIndex(0);
    connect(m_pageTabs, &QTabWidget::currentChanged, this, [this] { onTabChanged(); });

    m_networkPage->fillDefaults();

    m_deviceList->setSelectionBehavior(QAbstractItemView::SelectRows);

    connect(m_ui->searchButton, &QPushButton::clicked, this, [this] { onSearchClicked(); });
    m_deviceList->viewport()->installEventFilter(this);
    m_deviceList->installEventFilter(this);
    connect(m_deviceList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { updateModuleHeader(); });
    updateModuleHeader();

    // A failure to receive at all has been reported step by step already.
    if (m_exchange.start(m_pump.readyCallback()))
        std::fprintf(stderr, "velqor: receive queue of %d bytes\n",
                     m_exchange.transport().receiveQueueBytes());

    showFirstHostAddress();
}

void MainWindow::shutdown() {
    m_exchange.shutdown();
}

void MainWindow::setUpDeviceListColumns() {
    m_deviceModel.insertColumn(0, tr("设备IP"));
    m_deviceModel.insertColumn(1, tr("设备名称"));
    m_deviceModel.insertColumn(2, tr("MAC地址"));
    m_deviceModel.insertColumn(3, tr("固件版本"));
    // The client width before any row exists: no scroll bar takes from it.
    const auto widths = DeviceListColumnWidths(m_deviceList->maximumViewportSize().width());
    for (int c = 0; c < DEVICE_LIST_COLUMNS; ++c)
        m_deviceList->header()->resizeSection(c, widths[static_cast<size_t>(c)]);
}

void MainWindow::placePages() {
    const QRect client = m_pageTabs->rect();
    // Left 8, top 20, 8 free on the right and at the bottom; the top moves down
    // when this style's tabs are taller, so a page never covers them.
    const int top = std::max(20, m_pageTabs->tabBar()->sizeHint().height() + 2);
    const QRect page(8, top, client.width() - 16, client.height() - top - 8);
    for (QWidget* p : {static_cast<QWidget*>(m_networkPage), static_cast<QWidget*>(m_devicePage)}) {
        p->setGeometry(page);
        p->raise();
    }
}

void MainWindow::showFirstHostAddress() {
    const std::vector<HostAddress> addresses = m_hostAddresses();
    m_ui->localAddressEdit->setText(
        addresses.empty()
            ? QString()
            : QString::fromStdString(velqor::FormatDottedQuad(addresses.front().address)));
}

void MainWindow::showMessage(const QString& text) {
    openBox(QCoreApplication::applicationName(), text, MessageBoxes::Icon::None);
}

void MainWindow::openBox(const QString& caption, const QString& text, MessageBoxes::Icon icon) {
    m_waitingBoxes.push_back(WaitingBox{caption, text, icon});
    if (!m_openBox)
        openNextBox();
}

void MainWindow::openNextBox() {
    m_openBox.reset();
    if (m_waitingBoxes.empty())
        return;
    m_openBox = m_waitingBoxes.front();
    m_waitingBoxes.pop_front();
    // One box at a time, and none blocks: replies go on while it shows.
    m_boxes.open(this, m_openBox->caption, m_openBox->text, m_openBox->icon, [this] {
        m_infoLog.refresh();
        openNextBox();
    });
}

bool MainWindow::confirm(const QString& question) {
    return m_boxes.ask(this, QCoreApplication::applicationName(), question);
}

void MainWindow::warnWriteRefused() {
    const QString text = tr("下载网络参数失败");
    const auto isWarning = [&](const WaitingBox& box) { return box.text == text; };
    // The line says each refusal; one box says it is worth a look.
    if ((m_openBox && isWarning(*m_openBox)) ||
        std::any_of(m_waitingBoxes.begin(), m_waitingBoxes.end(), isWarning))
        return;
    openBox(tr("警告"), text, MessageBoxes::Icon::Question);
}

void MainWindow::moduleMacChanged(const velqor::Mac& oldMac, const DeviceEntry& module) {
    m_deviceModel.flush();
    for (int row = 0; row < m_deviceModel.rowCount(); ++row)
        if (m_deviceModel.module(row)->mac == oldMac)
            m_deviceModel.replaceRow(row, module);
    updateModuleHeader();
}

void MainWindow::report(const velqor::net::NetFailure& failure) {
    if (const QString text = NetFailureText(failure); !text.isEmpty())
        showMessage(text);
    // No box for these, but never silence: without them no reply ever arrives.
    if (const std::string line = NetFailureLine(failure); !line.empty()) {
        m_infoLog.append(line);
        m_infoLog.refresh();
    }
}

void MainWindow::onSearchClicked() {
    // The search still listing ends first: its summary belongs to the old list.
    m_exchange.endSearch();
    m_infoLog.clear();
    m_infoLog.refresh();
    m_infoLog.append(InfoLine(tr("搜索...")));
    m_exchange.refreshAdapterSlots(m_hostAddresses());
    m_searchHeard.clear();
    m_searchHeardMore = false;
    m_listFullNoted = false;
    m_exchange.search(SEARCH_WINDOW);
    m_deviceModel.removeAllRows();
    m_infoLog.refresh();
}

std::optional<int> MainWindow::highlightedRow() const {
    const QModelIndexList selected = m_deviceList->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return std::nullopt;
    return selected.first().row();
}

void MainWindow::onDeviceListDoubleClicked() {
    const auto row = highlightedRow();
    if (!row)
        return;
    velqor::exchange::ModuleState& state = m_exchange.state();
    state.choose(*m_deviceModel.module(*row));
    m_networkPage->setMacText(
        QString::fromStdString(velqor::MacDashedText(state.selectedDeviceMac)));
    updateModuleHeader();
    m_infoLog.clear();
    m_infoLog.append(InfoLine(tr("读取参数...")));
    m_exchange.readNetRecord(state.selectedDeviceMac);
    m_infoLog.refresh();
}

void MainWindow::updateModuleHeader() {
    const velqor::exchange::ModuleState& state = m_exchange.state();
    QString text = state.chosen ? tr("当前设备：%1").arg(ModuleLabel(*state.chosen))
                                : tr("当前设备：未选择（双击设备列表中的设备）");
    // The pages stay on the chosen module: say so when the list shows another.
    const auto row = highlightedRow();
    if (state.chosen && row && m_deviceModel.module(*row)->mac != state.selectedDeviceMac)
        text += tr("（列表中选中的是其他设备，双击或按回车读取）");
    m_ui->moduleHeader->setText(text);
    m_ui->moduleHeader->setToolTip(text);
}

void MainWindow::onTabChanged() {
    switch (m_pageTabs->currentIndex()) {
    case 0:
        m_networkPage->show();
        m_devicePage->hide();
        break;
    case 1:
        m_networkPage->hide();
        m_devicePage->show();
        break;
    default:
        break;
    }
}

void MainWindow::showAboutBox() {
    AboutDialog about(this);
    about.setWindowIcon(m_icon);
    about.exec();
}

void MainWindow::onSearchReply(const DeviceEntry& entry, const velqor::exchange::Arrival&) {
    // Capped, so a storm of answers cannot take the window's memory.
    quint64 key = 0;
    for (uint8_t octet : entry.mac)
        key = (key << 8) | octet;
    if (static_cast<size_t>(m_searchHeard.size()) < DeviceListModel::MAX_ROWS)
        m_searchHeard.insert(key);
    else if (!m_searchHeard.contains(key))
        m_searchHeardMore = true;
    if (!m_deviceModel.insertAtTop(entry)) {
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

void MainWindow::onSearchEnded(const velqor::exchange::SearchSummary& summary) {
    if (m_searchHeardMore) {
        m_infoLog.append(InfoLine(tr("共搜索到超过 %1 个设备").arg(DeviceListModel::MAX_ROWS)));
    } else if (!m_searchHeard.isEmpty()) {
        m_infoLog.append(InfoLine(tr("共搜索到 %1 个设备").arg(m_searchHeard.size())));
    } else {
        // The usual causes, in the order velqorctl doctor checks them.
        m_infoLog.append(InfoLine(tr("未搜索到设备。请检查：网线和网卡（需有IPv4地址）、广播路由、"
                                     "UDP 1901端口是否被其他程序占用、防火墙是否允许UDP 1901端口"
                                     "的应答进入、接收队列大小、反向路径过滤（rp_filter）")));
        m_infoLog.append(InfoLine(tr("在终端运行 velqorctl doctor 可逐项检查并给出解决方法，"
                                     "详见 %1")
                                      .arg(QLatin1String(TROUBLESHOOTING_PAGE))));
    }
    if (summary.kernelDrops > 0)
        m_infoLog.append(InfoLine(tr("有 %1 个应答因接收队列已满被丢弃：请提高 net.core.rmem_max"
                                     "（例如 sudo sysctl -w net.core.rmem_max=4194304）后重新搜索")
                                      .arg(summary.kernelDrops)));
    m_infoLog.refresh();
}

void MainWindow::onRequestEnded(const velqor::exchange::RequestOutcome& outcome) {
    m_networkPage->onRequestEnded(outcome);
    m_devicePage->onRequestEnded(outcome);
}

void MainWindow::onUnansweredReply(const velqor::Reply& reply, const velqor::exchange::Arrival&) {
    // A reply nobody asked for changes nothing: another tool's exchange, a late
    // answer or a forgery. Only a MAC write listens for the old MAC's answers.
    m_networkPage->onUnansweredReply(reply);
}

void MainWindow::onFrameSent(std::span<const uint8_t>) {
    m_pump.arm();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Enter must not end the window and lose what was typed; Esc still closes it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_deviceList->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // The press before it has already selected the row under the pointer.
        onDeviceListDoubleClicked();
    }
    if (watched == m_deviceList && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter reads the highlighted row, as a double-click does.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            onDeviceListDoubleClicked();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void MainWindow::done(int result) {
    shutdown();
    QDialog::done(result);
}
