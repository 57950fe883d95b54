#include "DeviceListColumns.h"

#include "DeviceListModel.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTreeView>

#include <algorithm>
#include <utility>

namespace {

// A long adapter name, for the adapter column's width.
constexpr const char* ADAPTER_NAME_SAMPLE = "enp0s31f6";
// A MAC as the list shows it, in its widest digits.
constexpr const char* MAC_SAMPLE = "DDDDDDDDDDDD";

} // namespace

QStyleOptionViewItem DeviceListItemOption(const QTreeView& list) {
    // What the view gives its delegate (its own is protected).
    QStyleOptionViewItem option;
    option.initFrom(&list);
    option.font = list.font();
    const int icon = list.iconSize().isValid()
                         ? list.iconSize().width()
                         : list.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &list);
    option.decorationSize = QSize(icon, icon);
    option.showDecorationSelected = true;
    return option;
}

DeviceListColumns::DeviceListColumns(QTreeView& list, DeviceListModel& model)
    : m_list(list), m_model(model) {
    // Rows shown or marked may need a wider address column.
    const auto resizeLater = [this] { sizeLater(); };
    QAbstractItemModel* shown = m_list.model();
    connect(shown, &QAbstractItemModel::rowsInserted, this, resizeLater);
    connect(shown, &QAbstractItemModel::layoutChanged, this, resizeLater);
    connect(shown, &QAbstractItemModel::modelReset, this, resizeLater);
    connect(shown, &QAbstractItemModel::dataChanged, this, resizeLater);
    connect(m_list.verticalScrollBar(), &QScrollBar::valueChanged, this, resizeLater);
    // The splitters and the window resize the list: its columns follow.
    m_list.installEventFilter(this);
}

void DeviceListColumns::setUp() {
    m_model.insertColumn(IP_COLUMN, tr("设备IP"));
    m_model.insertColumn(NAME_COLUMN, tr("设备名称"));
    m_model.insertColumn(MAC_COLUMN, tr("MAC地址"));
    m_model.insertColumn(FIRMWARE_COLUMN, tr("固件版本"));
    m_model.insertColumn(ADAPTER_COLUMN, tr("网卡"));
    m_model.insertColumn(TEMPERATURE_COLUMN, tr("温度"));
    m_model.insertColumn(HUMIDITY_COLUMN, tr("湿度"));
    m_started = true;
    size();
}

bool DeviceListColumns::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_list && event->type() == QEvent::Resize)
        size();
    return QObject::eventFilter(watched, event);
}

void DeviceListColumns::size() {
    if (!m_started)
        return;
    // The adapter column keeps the room its names need; the first four share
    // the rest as they always did.
    const int width = m_list.maximumViewportSize().width();
    const int adapterWidth = adapterColumnWidth();
    auto widths = DeviceListColumnWidths(std::max(0, width - adapterWidth));
    // A conflict's icon leaves an address no room: the name gives it some.
    constexpr int LEAST_NAME_WIDTH = 48;
    const int wantedForIp = widestShownAddress();
    if (wantedForIp > widths[IP_COLUMN]) {
        const int more =
            std::min(wantedForIp - widths[IP_COLUMN], widths[NAME_COLUMN] - LEAST_NAME_WIDTH);
        if (more > 0) {
            widths[IP_COLUMN] += more;
            widths[NAME_COLUMN] -= more;
        }
    }
    int used = 0;
    for (size_t c = 0; c < widths.size(); ++c) {
        m_list.header()->resizeSection(static_cast<int>(c), widths[c]);
        used += widths[c];
    }
    m_list.header()->resizeSection(ADAPTER_COLUMN, std::max(adapterWidth, width - used));
}

void DeviceListColumns::sizeLater() {
    // Once per turn of the event loop, however many rows came meanwhile.
    if (std::exchange(m_sizePosted, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_sizePosted = false;
            size();
        },
        Qt::QueuedConnection);
}

int DeviceListColumns::adapterColumnWidth() const {
    const QFontMetrics metrics(m_list.font());
    // Both sides of a cell's text and of a header's title.
    const int margins =
        2 * (m_list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &m_list) +
             m_list.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, m_list.header()));
    return std::max(metrics.horizontalAdvance(QLatin1String(ADAPTER_NAME_SAMPLE)),
                    m_list.header()->fontMetrics().horizontalAdvance(
                        m_model.headerData(ADAPTER_COLUMN, Qt::Horizontal).toString())) +
           margins;
}

int DeviceListColumns::wholeListWidth() const {
    // The MAC column gets 3/11 of what the adapter column leaves: the list is
    // made wide enough for a whole MAC.
    const QFontMetrics metrics(m_list.font());
    const int cellMargins =
        2 * (m_list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &m_list) + 2);
    const int macWidth = metrics.horizontalAdvance(QLatin1String(MAC_SAMPLE)) + cellMargins;
    return (macWidth * 11 + 2) / 3 + adapterColumnWidth() + 2 * m_list.frameWidth() +
           m_list.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

int DeviceListColumns::widestShownAddress() const {
    // The rows in sight only: a storm's hundred thousand rows cost no more.
    const QRect shown = m_list.viewport()->rect();
    QModelIndex index = m_list.indexAt(shown.topLeft());
    const QStyleOptionViewItem option = DeviceListItemOption(m_list);
    int widest = 0;
    for (; index.isValid() && m_list.visualRect(index).top() < shown.bottom();
         index = m_list.indexBelow(index)) {
        const QModelIndex ip = index.siblingAtColumn(IP_COLUMN);
        widest = std::max(widest, m_list.itemDelegateForIndex(ip)->sizeHint(option, ip).width());
    }
    return widest;
}
