#pragma once
// The rows of the device list, newest on top: each row is the module as its
// search answer described it and the adapter the answer came through; the
// columns are texts made from it when shown. A row costs no allocation beyond
// its name, so emptying a list of 100,000 rows is quick. Rows whose address
// clashes carry a warning icon, and every marked row a tooltip saying why. A
// row whose module was checked over Modbus-TCP carries the last outcome: a mark
// beside its name and the outcome's line in its tooltip.

#include "ModuleConflicts.h"

#include "Discovery.h"
#include "HostAddresses.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QString>

#include <array>
#include <optional>
#include <span>
#include <vector>

// IP, name, MAC, firmware version, adapter, then the module's last readings.
enum DeviceListColumn : int {
    IP_COLUMN,
    NAME_COLUMN,
    MAC_COLUMN,
    FIRMWARE_COLUMN,
    ADAPTER_COLUMN,
    TEMPERATURE_COLUMN,
    HUMIDITY_COLUMN,
    DEVICE_LIST_COLUMNS
};

// What a reading column shows of a module: the value with its unit or what
// became of it, why in its tooltip, and whether it is current.
struct ReadingCell {
    QString text;
    QString why;
    bool current = false;

    bool operator==(const ReadingCell&) const = default;
};

// The first four columns share the list's client width: 3/11 each for IP, name
// and MAC, 2/11 for the firmware version, truncated, as unsigned 16-bit values.
std::array<int, 4> DeviceListColumnWidths(int clientWidth);

class DeviceListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DeviceListModel(QObject* parent = nullptr);

    // The rows kept: a storm of answers must not take the window's memory.
    static constexpr size_t MAX_ROWS = 100'000;

    // False, and nothing inserted, once the list holds MAX_ROWS. The row is shown
    // at the next turn of the event loop, with every other row added meanwhile:
    // a burst of answers costs the view one insertion, not one per row.
    [[nodiscard]] bool insertAtTop(velqor::DeviceEntry module, QString adapter = {});
    // Shows the rows still waiting now instead of at the next turn of the loop.
    void flush();
    // Row r (as shown, 0 on top) now shows this module; nothing outside the list.
    void replaceRow(int row, velqor::DeviceEntry replacement);
    // Every row of this MAC now shows the module at its new address.
    void moveModule(const velqor::Mac& mac, uint32_t address);
    void removeAllRows();
    // The module of row r as shown; null outside the list.
    const velqor::DeviceEntry* module(int row) const;
    // The adapter row r's answer came through; empty when unknown.
    QString adapter(int row) const;
    // Column c of row r as shown (IP, name, MAC as 12 hex digits, firmware
    // version, adapter); empty outside the list.
    QString text(int row, int column) const;

    // This computer's addresses, which the rows' marks are judged against.
    void setHostAddresses(std::span<const velqor::net::HostAddress> addresses);
    ModuleMarks marks(int row) const;
    // What is wrong with row r's address, one line per mark; empty when nothing.
    QString marksText(int row) const;
    // The last Modbus-TCP check of mac: its rows show whether it answered, and
    // line. Forgotten when the row's module moves or is replaced.
    void setModbusOutcome(const velqor::Mac& mac, bool answers, const QString& line);
    // Row r's last check: whether it answered; empty when not checked.
    std::optional<bool> modbusAnswers(int row) const;
    // Row r's last check as its line; empty when not checked.
    QString modbusText(int row) const;

    // The last readings of mac, shown in its rows until the module moves or is replaced.
    void setReadings(const velqor::Mac& mac, const ReadingCell& temperature,
                     const ReadingCell& humidity);
    // Row r's reading cell of TEMPERATURE_COLUMN or HUMIDITY_COLUMN; empty when none.
    std::optional<ReadingCell> reading(int row, int column) const;
    void forgetReadings();

    // A listed module other than mac that answers from address, if any.
    const velqor::DeviceEntry* otherModuleAt(uint32_t address, const velqor::Mac& mac) const;

    // The headers are inserted by the window's start-up, not fixed here.
    void insertColumn(int column, const QString& header);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    struct ModbusOutcome {
        bool answers = false;
        QString line;
    };
    struct Row {
        velqor::DeviceEntry module;
        QString adapter; // shared with every row of the same adapter
        std::optional<ModbusOutcome> modbus;
        std::optional<std::array<ReadingCell, 2>> readings;
    };
    const Row* rowAt(int row) const;
    // Marks again from every row, after a row changed its MAC or address.
    void remark();
    void marksChanged();

    // Oldest first, so a new row costs no move of the others.
    std::vector<Row> m_rows;
    std::vector<Row> m_waiting; // inserted, not shown yet; oldest first
    bool m_flushPosted = false;
    bool m_marksChanged = false; // an earlier row got a mark while rows waited
    std::vector<QString> m_headers;
    std::vector<velqor::net::HostAddress> m_hosts;
    ModuleConflicts m_conflicts;
    mutable QIcon m_conflictIcon; // made when first shown: the style is set by then
    mutable QIcon m_answersIcon;
    mutable QIcon m_silentIcon;
};
