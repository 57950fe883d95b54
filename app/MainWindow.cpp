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
#include <type_traits>

using velqor::DeviceEntry;
using velqor::net::HostAddress;

namespace {

// Each request is sent once, and nothing is shown when no answer comes: a reply
// that comes later is shown all the same.
constexpr velqor::exchange::RequestTiming REQUEST_TIMING{std::chrono::seconds(3), 0};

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

    m_infoLog.append(INSTRUCTION_TEXT);
    m_infoLog.refresh();

    m_pageTabs->insertTab(0, new QWidget(m_pageTabs), QStringLiteral("网络参数"));
    m_pageTabs->insertTab(1, new QWidget(m_pageTabs), QStringLiteral("设备参数"));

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

    // A failure to receive at all has been reported step by step already.
    (void)m_exchange.start(m_pump.readyCallback());

    showFirstHostAddress();
}

void MainWindow::shutdown() {
    m_exchange.shutdown();
}

void MainWindow::setUpDeviceListColumns() {
    m_deviceModel.insertColumn(0, QStringLiteral("设备IP"));
    m_deviceModel.insertColumn(1, QStringLiteral("设备名称"));
    m_deviceModel.insertColumn(2, QStringLiteral("MAC地址"));
    m_deviceModel.insertColumn(3, QStringLiteral("固件版本"));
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
    m_boxes.show(this, QCoreApplication::applicationName(), text);
}

void MainWindow::report(const velqor::net::NetFailure& failure) {
    const QString text = NetFailureText(failure);
    if (!text.isEmpty())
        showMessage(text);
}

void MainWindow::onSearchClicked() {
    m_infoLog.clear();
    m_infoLog.refresh();
    m_infoLog.append("搜索...\r\n");
    m_exchange.refreshAdapterSlots(m_hostAddresses());
    m_exchange.search();
    m_deviceModel.removeAllRows();
    m_infoLog.refresh();
}

void MainWindow::addDeviceRow(const DeviceEntry& entry) {
    m_deviceModel.insertAtTop(DeviceRow{
        QString::fromStdString(entry.addressText),
        QString::fromStdString(entry.name),
        QString::fromStdString(velqor::MacListText(entry.mac)),
        QString::number(entry.firmwareVersion),
    });
}

void MainWindow::onDeviceListDoubleClicked() {
    const QModelIndexList selected = m_deviceList->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    const QString macText = m_deviceModel.text(selected.first().row(), 2);
    velqor::Mac& selectedMac = m_exchange.state().selectedDeviceMac;
    selectedMac = velqor::MacFromListText(macText.toStdString());
    m_networkPage->setMacText(QString::fromStdString(velqor::MacDashedText(selectedMac)));
    m_infoLog.clear();
    m_infoLog.append("读取参数...\r\n");
    m_exchange.readNetRecord(selectedMac);
    m_infoLog.refresh();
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
    addDeviceRow(entry);
    m_infoLog.append("搜索到设备\r\n");
    m_infoLog.refresh();
}

void MainWindow::onRequestEnded(const velqor::exchange::RequestOutcome& outcome) {
    if (outcome.reply)
        showReply(*outcome.reply);
}

void MainWindow::onUnansweredReply(const velqor::Reply& reply, const velqor::exchange::Arrival&) {
    showReply(reply);
}

void MainWindow::onFrameSent(std::span<const uint8_t>) {
    m_pump.arm();
}

void MainWindow::showReply(const velqor::Reply& reply) {
    std::visit(
        [this](const auto& r) {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, velqor::ReadNetReply>)
                showNetRecord(r);
            else if constexpr (std::is_same_v<R, velqor::WriteNetResult>)
                showWriteNetResult(r.status);
            else if constexpr (std::is_same_v<R, velqor::DeviceParamReply>)
                showDeviceParamReply(r);
            else
                m_infoLog.refresh();
        },
        reply);
}

void MainWindow::showNetRecord(const velqor::ReadNetReply& reply) {
    velqor::exchange::ModuleState& state = m_exchange.state();
    // Only the chosen module's record is shown; any other is dropped unseen.
    if (reply.mac != state.selectedDeviceMac)
        return;
    state.netParamRecord = reply.record;
    m_networkPage->fillFromRecord(state.netParamRecord);
    m_infoLog.append("读取网络参数成功！\r\n");
    m_infoLog.refresh();
}

void MainWindow::showWriteNetResult(uint8_t status) {
    if (status == 1) {
        m_infoLog.append("下载网络参数成功！\r\n");
        m_infoLog.refresh();
        return;
    }
    m_infoLog.append("下载网络参数失败！\r\n");
    m_infoLog.refresh();
    m_boxes.show(this, QStringLiteral("警告"), QStringLiteral("下载网络参数失败"),
                 MessageBoxes::Icon::Question);
    m_infoLog.refresh();
}

void MainWindow::showDeviceParamReply(const velqor::DeviceParamReply& reply) {
    velqor::DeviceParamStore& store = m_exchange.state().deviceParamStore;
    velqor::ApplyParamElements(reply.elements, store);
    m_devicePage->onDeviceParamReply(reply.kind, store);
    m_infoLog.refresh();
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
    return QDialog::eventFilter(watched, event);
}

void MainWindow::done(int result) {
    shutdown();
    QDialog::done(result);
}
