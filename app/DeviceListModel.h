#pragma once
// The rows of the device list, newest on top: each row is the module as its
// search answer described it, and the four columns are texts made from it when
// shown. A row costs no allocation beyond its name, so emptying a list of
// 100,000 rows is quick.

#include "Discovery.h"

#include <QAbstractTableModel>
#include <QString>

#include <array>
#include <vector>

inline constexpr int DEVICE_LIST_COLUMNS = 4;

// Columns 0 to 2 get 3/11 of the list's client width, column 3 gets 2/11,
// truncated, as unsigned 16-bit values.
std::array<int, DEVICE_LIST_COLUMNS> DeviceListColumnWidths(int clientWidth);

class DeviceListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DeviceListModel(QObject* parent = nullptr);

    // The rows kept: a storm of answers must not take the window's memory.
    static constexpr size_t MAX_ROWS = 100'000;

    // False, and nothing inserted, once the list holds MAX_ROWS. The row is shown
    // at the next turn of the event loop, with every other row added meanwhile:
    // a burst of answers costs the view one insertion, not one per row.
    [[nodiscard]] bool insertAtTop(velqor::DeviceEntry module);
    // Shows the rows still waiting now instead of at the next turn of the loop.
    void flush();
    // Row r (as shown, 0 on top) now shows this module; nothing outside the list.
    void replaceRow(int row, velqor::DeviceEntry replacement);
    void removeAllRows();
    // The module of row r as shown; null outside the list.
    const velqor::DeviceEntry* module(int row) const;
    // Column c of row r as shown (IP, name, MAC as 12 hex digits, firmware
    // version); empty outside the list.
    QString text(int row, int column) const;

    // The headers are inserted by the window's start-up, not fixed here.
    void insertColumn(int column, const QString& header);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    // Oldest first, so a new row costs no move of the others.
    std::vector<velqor::DeviceEntry> m_rows;
    std::vector<velqor::DeviceEntry> m_waiting; // inserted, not shown yet; oldest first
    bool m_flushPosted = false;
    std::vector<QString> m_headers;
};
