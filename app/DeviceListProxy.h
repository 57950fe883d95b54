#pragma once
// The device list as the view shows it: sorted by the column whose header was
// clicked (the model's own order, newest on top, until one is), and filtered by
// what the user typed. The chosen module is the exchange's, never a row's, so
// neither changes which module the pages work on.

#include <QSortFilterProxyModel>

#include <string>

class DeviceListModel;

class DeviceListProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    // The model must outlive the proxy.
    explicit DeviceListProxy(DeviceListModel& model, QObject* parent = nullptr);

    // Only rows whose IP, name or MAC holds text, letter case aside; a MAC
    // matches with or without its separators (02-00-00, 020000, 02:00:00).
    // Blank text shows every row.
    void setFilterText(const QString& text);
    // The model's row behind a row of the view; -1 for an invalid index.
    int modelRow(const QModelIndex& viewIndex) const;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    DeviceListModel& m_model;
    std::string m_text;      // UTF-8, ASCII letters in lower case
    std::string m_macDigits; // the hex digits of m_text when it can be part of a MAC
};
