#include "DeviceListModel.h"

#include "Mac.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

std::array<int, DEVICE_LIST_COLUMNS> DeviceListColumnWidths(int clientWidth) {
    const auto wide = static_cast<uint16_t>((3 * clientWidth) / 11);
    const auto narrow = static_cast<uint16_t>((2 * clientWidth) / 11);
    return {wide, wide, wide, narrow};
}

DeviceListModel::DeviceListModel(QObject* parent) : QAbstractTableModel(parent) {}

bool DeviceListModel::insertAtTop(velqor::DeviceEntry module) {
    if (m_rows.size() + m_waiting.size() >= MAX_ROWS)
        return false;
    m_waiting.push_back(std::move(module));
    if (!std::exchange(m_flushPosted, true))
        QMetaObject::invokeMethod(this, &DeviceListModel::flush, Qt::QueuedConnection);
    return true;
}

void DeviceListModel::flush() {
    m_flushPosted = false;
    if (m_waiting.empty())
        return;
    beginInsertRows({}, 0, static_cast<int>(m_waiting.size()) - 1);
    m_rows.insert(m_rows.end(), std::make_move_iterator(m_waiting.begin()),
                  std::make_move_iterator(m_waiting.end()));
    m_waiting.clear();
    endInsertRows();
}

void DeviceListModel::replaceRow(int row, velqor::DeviceEntry replacement) {
    flush();
    if (row < 0 || row >= rowCount())
        return;
    m_rows[m_rows.size() - 1 - static_cast<size_t>(row)] = std::move(replacement);
    Q_EMIT dataChanged(index(row, 0), index(row, DEVICE_LIST_COLUMNS - 1));
}

void DeviceListModel::removeAllRows() {
    m_waiting.clear();
    if (m_rows.empty())
        return;
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

const velqor::DeviceEntry* DeviceListModel::module(int row) const {
    if (row < 0 || row >= rowCount())
        return nullptr;
    return &m_rows[m_rows.size() - 1 - static_cast<size_t>(row)];
}

QString DeviceListModel::text(int row, int column) const {
    const velqor::DeviceEntry* m = module(row);
    if (!m)
        return {};
    switch (column) {
    case 0:
        return QString::fromStdString(m->addressText);
    case 1:
        return QString::fromStdString(m->name);
    case 2:
        return QString::fromStdString(velqor::MacListText(m->mac));
    case 3:
        return QString::number(m->firmwareVersion);
    default:
        return {};
    }
}

void DeviceListModel::insertColumn(int column, const QString& header) {
    const auto at = static_cast<size_t>(std::clamp(column, 0, columnCount()));
    beginInsertColumns({}, static_cast<int>(at), static_cast<int>(at));
    m_headers.insert(m_headers.begin() + static_cast<std::ptrdiff_t>(at), header);
    endInsertColumns();
}

int DeviceListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int DeviceListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_headers.size());
}

QVariant DeviceListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return text(index.row(), index.column());
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

QVariant DeviceListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return m_headers[static_cast<size_t>(section)];
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}
