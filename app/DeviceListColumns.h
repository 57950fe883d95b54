#pragma once
// The device list's columns: their titles, and widths that follow the list's
// width, the addresses in sight (a conflict's icon included) and the adapters'
// names. They are sized again on every resize of the list and, once per turn of
// the event loop, after rows are shown, marked or scrolled into sight.

#include <QObject>
#include <QStyleOptionViewItem>

class DeviceListModel;
class QTreeView;

// The item option a device list hands its delegate: for measuring rows.
QStyleOptionViewItem DeviceListItemOption(const QTreeView& list);

class DeviceListColumns : public QObject {
    Q_OBJECT
public:
    // list shows model through its proxy, which is set already; both outlive
    // the columns.
    DeviceListColumns(QTreeView& list, DeviceListModel& model);

    // Adds the columns with their titles and sizes them; runs once.
    void setUp();
    // The list's width that shows every column whole, a whole MAC included.
    [[nodiscard]] int wholeListWidth() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void size();
    void sizeLater();
    // The width the address column wants for the rows in sight, icons included.
    [[nodiscard]] int widestShownAddress() const;
    // The adapter column: its title or an adapter's name, whichever is wider.
    [[nodiscard]] int adapterColumnWidth() const;

    QTreeView& m_list;
    DeviceListModel& m_model;
    bool m_started = false;
    bool m_sizePosted = false;
};
