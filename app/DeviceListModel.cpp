/*
 * Holds the device list's rows and answers the view's questions about them. New rows gather in
 * m_waiting, and flush() appends them to m_rows in one insertion; m_rows is oldest first while the
 * view counts from the newest, so shown row r is m_rows[size - 1 - r]. Methods that change a
 * module's rows flush first, so that waiting rows are covered too. Addresses and MACs are also fed
 * to m_conflicts, from which marks are worked out on request, so a change to either must be
 * followed by remark().
 */
#include "DeviceListModel.h"

#include "Mac.h"
#include "PlainText.h"
#include "TextParsers.h"

#include <QApplication>
#include <QStyle>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

namespace {

// Others named in a tooltip; the rest are counted.
constexpr int NAMED_OTHERS = 3;

// The number given is the total: of five others, three are named and the text then says 5.
QString JoinNamed(const QStringList& others) {
    QString text = others.mid(0, NAMED_OTHERS).join(QStringLiteral(", "));
    if (others.size() > NAMED_OTHERS)
        text += DeviceListModel::tr(" 等 %1 个").arg(others.size());
    return text;
}

} // namespace

// Integer division drops the remainder: 1100 gives 300, 300, 300 and 200, while 100 gives 27, 27,
// 27 and 18, one pixel short of the whole. Results above 65535 wrap in the 16-bit cast.
std::array<int, 4> DeviceListColumnWidths(int clientWidth) {
    const auto wide = static_cast<uint16_t>((3 * clientWidth) / 11);
    const auto narrow = static_cast<uint16_t>((2 * clientWidth) / 11);
    return {wide, wide, wide, narrow};
}

DeviceListModel::DeviceListModel(QObject* parent) : QAbstractTableModel(parent) {}

bool DeviceListModel::insertAtTop(velqor::DeviceEntry module, QString adapter) {
    // Waiting rows count as well, so a flush cannot take the list past MAX_ROWS. A refused row
    // returns before m_conflicts hears of it, and so marks no other row.
    if (m_rows.size() + m_waiting.size() >= MAX_ROWS)
        return false;
    // Only rows already shown need showing again; the waiting ones come new.
    if (m_conflicts.add(module.mac, module.address) && !m_rows.empty())
        m_marksChanged = true;
    // The module is moved from here, so its MAC and address had to reach m_conflicts first.
    m_waiting.push_back(Row{std::move(module), std::move(adapter), std::nullopt, std::nullopt});
    // Only the first row of a burst posts a flush; later ones find the flag set and go out with
    // it.
    if (!std::exchange(m_flushPosted, true))
        QMetaObject::invokeMethod(this, &DeviceListModel::flush, Qt::QueuedConnection);
    return true;
}

void DeviceListModel::flush() {
    // Cleared even when nothing waits, so the next insertion posts again. After a direct call the
    // flush already posted still arrives, and returns at once if no row came meanwhile.
    m_flushPosted = false;
    if (m_waiting.empty())
        return;
    // Sent before the insertion begins, while the row numbers still match what the view knows.
    if (std::exchange(m_marksChanged, false))
        marksChanged();
    // Appended to the vector, yet announced as rows 0 to n - 1. With three rows shown and two
    // waiting, the newest lands at index 4 and shows as row 0, and the former row 0 becomes row 2.
    beginInsertRows({}, 0, static_cast<int>(m_waiting.size()) - 1);
    m_rows.insert(m_rows.end(), std::make_move_iterator(m_waiting.begin()),
                  std::make_move_iterator(m_waiting.end()));
    m_waiting.clear();
    endInsertRows();
}

void DeviceListModel::replaceRow(int row, velqor::DeviceEntry replacement) {
    // The row number is applied after this flush, which may push rows down. A caller that looked
    // its number up earlier must have flushed before doing so, as ChosenModuleTracking::answersAs
    // does.
    flush();
    if (row < 0 || row >= rowCount())
        return;
    Row& replaced = m_rows[m_rows.size() - 1 - static_cast<size_t>(row)];
    replaced.module = std::move(replacement);
    // The old module's check and readings say nothing about its replacement; the adapter is kept.
    replaced.modbus.reset();
    replaced.readings.reset();
    Q_EMIT dataChanged(index(row, 0), index(row, DEVICE_LIST_COLUMNS - 1));
    remark();
}

void DeviceListModel::moveModule(const velqor::Mac& mac, uint32_t address) {
    flush();
    for (int row = 0; row < rowCount(); ++row) {
        Row& moved = m_rows[m_rows.size() - 1 - static_cast<size_t>(row)];
        velqor::DeviceEntry& module = moved.module;
        if (module.mac != mac)
            continue;
        // A check at the old address says nothing about the new one.
        if (module.address != address) {
            moved.modbus.reset();
            moved.readings.reset();
        }
        module.address = address;
        module.addressText = velqor::FormatDottedQuad(address);
        Q_EMIT dataChanged(index(row, 0), index(row, DEVICE_LIST_COLUMNS - 1));
    }
    // Once after the loop is enough, as the marks are rebuilt from all rows together.
    remark();
}

void DeviceListModel::removeAllRows() {
    // Waiting rows were not announced to the view, so they go without a signal. m_flushPosted
    // stays as it is: a posted flush still comes and shows whatever was added by then.
    m_waiting.clear();
    m_conflicts.clear();
    m_marksChanged = false;
    if (m_rows.empty())
        return;
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

// A changed address can free other rows of a mark as well as give them one, so the pairs are
// collected afresh instead of adding the changed row alone.
void DeviceListModel::remark() {
    m_conflicts.clear();
    for (const Row& row : m_rows)
        (void)m_conflicts.add(row.module.mac, row.module.address);
    for (const Row& row : m_waiting)
        (void)m_conflicts.add(row.module.mac, row.module.address);
    marksChanged();
}

void DeviceListModel::marksChanged() {
    if (m_rows.empty())
        return;
    // Neither sorting nor filtering reads these roles: a view only repaints.
    Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                       {Qt::DecorationRole, Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
}

const DeviceListModel::Row* DeviceListModel::rowAt(int row) const {
    if (row < 0 || row >= rowCount())
        return nullptr;
    // With five rows, row 0 is index 4 and row 4 is index 0.
    return &m_rows[m_rows.size() - 1 - static_cast<size_t>(row)];
}

// The pointer leads into m_rows: do not keep it across a flush, a removal or a return to the event
// loop, since growing the vector moves its rows.
const velqor::DeviceEntry* DeviceListModel::module(int row) const {
    const Row* r = rowAt(row);
    return r ? &r->module : nullptr;
}

QString DeviceListModel::adapter(int row) const {
    const Row* r = rowAt(row);
    return r ? r->adapter : QString();
}

QString DeviceListModel::text(int row, int column) const {
    const velqor::DeviceEntry* m = module(row);
    if (!m)
        return {};
    switch (column) {
    case IP_COLUMN:
        return QString::fromStdString(m->addressText);
    case NAME_COLUMN:
        return QString::fromStdString(m->name);
    case MAC_COLUMN:
        return QString::fromStdString(velqor::MacListText(m->mac));
    case FIRMWARE_COLUMN:
        return QString::number(m->firmwareVersion);
    case ADAPTER_COLUMN:
        return adapter(row);
    case TEMPERATURE_COLUMN:
    case HUMIDITY_COLUMN: {
        const auto cell = reading(row, column);
        return cell ? cell->text : QString();
    }
    default:
        return {};
    }
}

void DeviceListModel::setHostAddresses(std::span<const velqor::net::HostAddress> addresses) {
    // Kept beside m_conflicts because marksText needs the interface's name for its line.
    m_hosts.assign(addresses.begin(), addresses.end());
    m_conflicts.setHostAddresses(addresses);
    marksChanged();
}

ModuleMarks DeviceListModel::marks(int row) const {
    const velqor::DeviceEntry* m = module(row);
    return m ? m_conflicts.marks(m->mac, m->address) : ModuleMarks{};
}

QString DeviceListModel::marksText(int row) const {
    const velqor::DeviceEntry* m = module(row);
    if (!m)
        return {};
    const ModuleMarks found = marks(row);
    const QString ip = QString::fromStdString(m->addressText);
    QStringList lines;
    if (found.sharedIp) {
        QStringList others;
        // This scan of all rows runs only for a row that has the mark. Its cost matters when many
        // marked rows are exported.
        for (const Row& r : m_rows)
            if (r.module.address == m->address && r.module.mac != m->mac)
                others << QString::fromStdString(velqor::MacDashedText(r.module.mac));
        // One module can stand in several rows, so its MAC may have been collected more than once.
        others.removeDuplicates();
        lines << tr("IP %1 也被其他设备使用：%2").arg(ip, JoinNamed(others));
    }
    if (found.hostIp) {
        const auto host = std::find_if(m_hosts.begin(), m_hosts.end(),
                                       [&](const auto& h) { return h.address == m->address; });
        lines << tr("IP %1 是本机网卡 %2 的地址")
                     .arg(ip, QString::fromStdString(host != m_hosts.end() ? host->interfaceName
                                                                           : std::string()));
    }
    if (found.macOnTwoIps) {
        QStringList others;
        for (const Row& r : m_rows)
            if (r.module.mac == m->mac && r.module.address != m->address)
                others << QString::fromStdString(r.module.addressText);
        others.removeDuplicates();
        lines << tr("此MAC还从其他IP应答：%1").arg(JoinNamed(others));
    }
    if (found.unreachable)
        lines << tr("IP %1 不在本机任何网卡的子网内：从这里可能连不上此设备").arg(ip);
    return lines.join(QLatin1Char('\n'));
}

void DeviceListModel::setModbusOutcome(const velqor::Mac& mac, bool answers, const QString& line) {
    flush();
    for (int row = 0; row < rowCount(); ++row) {
        Row& r = m_rows[m_rows.size() - 1 - static_cast<size_t>(row)];
        if (r.module.mac != mac)
            continue;
        r.modbus = ModbusOutcome{answers, line};
        // No shown text changes, so only the icon, tooltip and description roles are named.
        Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1),
                           {Qt::DecorationRole, Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
    }
}

std::optional<bool> DeviceListModel::modbusAnswers(int row) const {
    const Row* r = rowAt(row);
    if (!r || !r->modbus)
        return std::nullopt;
    return r->modbus->answers;
}

QString DeviceListModel::modbusText(int row) const {
    const Row* r = rowAt(row);
    return r && r->modbus ? r->modbus->line : QString();
}

void DeviceListModel::setReadings(const velqor::Mac& mac, const ReadingCell& temperature,
                                  const ReadingCell& humidity) {
    flush();
    // Temperature is 0 and humidity 1; reading() picks its cell by the same order.
    const std::array<ReadingCell, 2> cells{temperature, humidity};
    for (int row = 0; row < rowCount(); ++row) {
        Row& r = m_rows[m_rows.size() - 1 - static_cast<size_t>(row)];
        // Unchanged readings send no signal, which spares the view a repaint when the same values
        // arrive again.
        if (r.module.mac != mac || r.readings == cells)
            continue;
        r.readings = cells;
        Q_EMIT dataChanged(index(row, TEMPERATURE_COLUMN), index(row, HUMIDITY_COLUMN));
    }
}

std::optional<ReadingCell> DeviceListModel::reading(int row, int column) const {
    const Row* r = rowAt(row);
    // Any other column gives an empty result, so data() may ask about whichever cell it is
    // painting.
    if (!r || !r->readings || (column != TEMPERATURE_COLUMN && column != HUMIDITY_COLUMN))
        return std::nullopt;
    return (*r->readings)[column == TEMPERATURE_COLUMN ? 0 : 1];
}

void DeviceListModel::forgetReadings() {
    // Waiting rows need no visit: they are created without readings, and setReadings flushes
    // before it stores any.
    for (Row& r : m_rows)
        r.readings.reset();
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0, TEMPERATURE_COLUMN), index(rowCount() - 1, HUMIDITY_COLUMN));
}

const velqor::DeviceEntry* DeviceListModel::otherModuleAt(uint32_t address,
                                                          const velqor::Mac& mac) const {
    // Searched from the back, so of several matches the newest, topmost in the model, is returned.
    // Rows still waiting are not seen.
    const auto other = std::find_if(m_rows.rbegin(), m_rows.rend(), [&](const Row& r) {
        return r.module.address == address && r.module.mac != mac;
    });
    return other != m_rows.rend() ? &other->module : nullptr;
}

void DeviceListModel::insertColumn(int column, const QString& header) {
    // A column beyond the end is appended. DeviceListColumns::setUp inserts in ascending order, so
    // each header lands on its DeviceListColumn number; a later insertion in front would shift the
    // headers away from the numbers text() switches on.
    const auto at = static_cast<size_t>(std::clamp(column, 0, columnCount()));
    beginInsertColumns({}, static_cast<int>(at), static_cast<int>(at));
    m_headers.insert(m_headers.begin() + static_cast<std::ptrdiff_t>(at), header);
    endInsertColumns();
}

int DeviceListModel::rowCount(const QModelIndex& parent) const {
    // A table's cells have no children; without the zero, a tree view would find the whole list
    // again under each row.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int DeviceListModel::columnCount(const QModelIndex& parent) const {
    // Counts the headers inserted so far, so the model has no columns until start-up adds them.
    return parent.isValid() ? 0 : static_cast<int>(m_headers.size());
}

QVariant DeviceListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return text(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        // A reading that is no longer current keeps its text but is drawn in the palette's
        // disabled colour.
        if (const auto cell = reading(index.row(), index.column()); cell && !cell->current)
            return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        return {};
    case Qt::DecorationRole:
        if (index.column() == NAME_COLUMN) {
            // Three states: no icon before a check, one for a module that answered, another for
            // one that stayed silent.
            const auto answers = modbusAnswers(index.row());
            if (!answers)
                return {};
            QIcon& icon = *answers ? m_answersIcon : m_silentIcon;
            if (icon.isNull())
                icon = QApplication::style()->standardIcon(
                    *answers ? QStyle::SP_DialogApplyButton : QStyle::SP_DialogCancelButton);
            return icon;
        }
        if (index.column() != IP_COLUMN || !marks(index.row()).conflict())
            return {};
        if (m_conflictIcon.isNull())
            m_conflictIcon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
        return m_conflictIcon;
    // The icons alone reach no screen reader: the cell's description says why.
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole: {
        // A reading cell explains only itself; the other columns all share the row's marks and
        // Modbus line.
        if (index.column() == TEMPERATURE_COLUMN || index.column() == HUMIDITY_COLUMN) {
            const auto cell = reading(index.row(), index.column());
            if (!cell || cell->why.isEmpty())
                return {};
            return role == Qt::ToolTipRole ? PlainToolTip(cell->why) : cell->why;
        }
        QStringList why;
        if (const QString marked = marksText(index.row()); !marked.isEmpty())
            why << marked;
        if (const QString modbus = modbusText(index.row()); !modbus.isEmpty())
            why << modbus;
        if (why.isEmpty())
            return {};
        const QString text = why.join(QLatin1Char('\n'));
        // Qt shows a tooltip that looks like markup as rich text, so it goes through PlainToolTip,
        // while the description is passed on unchanged.
        return role == Qt::ToolTipRole ? PlainToolTip(text) : text;
    }
    default:
        return {};
    }
}

QVariant DeviceListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return m_headers[static_cast<size_t>(section)];
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    // A first click sorts from the smallest value.
    if (role == Qt::InitialSortOrderRole)
        return QVariant::fromValue(Qt::AscendingOrder);
    return {};
}
