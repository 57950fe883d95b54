#pragma once
// The rows of the device list: four texts each, newest row on top. A row holds
// nothing else; the MAC is read back from its text.

#include <QAbstractTableModel>
#include <QString>

#include <array>
#include <vector>

inline constexpr int DEVICE_LIST_COLUMNS = 4;

struct DeviceRow {
    QString addressText;
    QString name;
    QString macText;
    QString firmwareText;
};

// Columns 0 to 2 get 3/11 of the list's client width, column 3 gets 2/11,
// truncated, as unsigned 16-bit values.
std::array<int, DEVICE_LIST_COLUMNS> DeviceListColumnWidths(int clientWidth);

class DeviceListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DeviceListModel(QObject* parent = nullptr);

    void insertAtTop(DeviceRow row);
    void removeAllRows();
    // Column c of row r as shown; empty outside the list.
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
    std::vector<DeviceRow> m_rows;
    std::vector<QString> m_headers;
};
