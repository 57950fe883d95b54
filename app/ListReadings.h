#pragma once
// The list's readings: the watch over every module a Modbus-TCP check found
// (its cells in the list's temperature and humidity columns), the register
// profile and period it reads by, kept in the settings, "实时数据..." (the
// readings view) and "寄存器配置..." (the profile dialog).

#include "ReadingWatch.h"
#include "ReadingsView.h"

#include "Mac.h"

#include <QPointer>

class DeviceListModel;
class FileDialogs;
class InfoArea;
class QWidget;
namespace velqor::ops {
struct ModbusCheckResult;
}

class ListReadings {
public:
    // model, owner (the dialogs' parent) and info outlive the readings.
    ListReadings(DeviceListModel& model, QWidget& owner, InfoArea& info);

    // The profile and period kept in the settings; each sample to the readings
    // view while it is open.
    void start();
    [[nodiscard]] ReadingWatch& watch() { return m_watch; }
    [[nodiscard]] const ReadingWatch& watch() const { return m_watch; }
    // A check of mac ended: where it found the module, it is read from now on
    // (a line says so once when no more are read).
    void checked(const velqor::Mac& mac, const velqor::ops::ModbusCheckResult& result);
    // "实时数据...": opened, or raised when open. paramsOf gives the limits
    // known of a module.
    void openView(FileDialogs& dialogs, ReadingsView::ParamsOf paramsOf);
    [[nodiscard]] ReadingsView* view() const { return m_view; }
    // "寄存器配置...": a new profile is read by and kept in the settings.
    void editProfile(FileDialogs& dialogs);

private:
    void restoreSettings();

    QWidget& m_owner;
    InfoArea& m_info;
    ReadingWatch m_watch;
    QPointer<ReadingsView> m_view;
    bool m_fullNoted = false; // the line about the cap was written
};
