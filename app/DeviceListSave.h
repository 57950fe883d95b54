#pragma once
// "保存列表...": every row of the device list, filtered or not, in the order the
// view sorts them, into a CSV or a JSON file (by the name's ending).

#include <QString>

class DeviceListModel;
class DeviceListProxy;
class FileDialogs;
class QWidget;

// Asks owner's user for the file and writes it whole. The line for the
// information area; empty when no file was chosen.
QString SaveDeviceList(QWidget* owner, FileDialogs& dialogs, DeviceListModel& model,
                       const DeviceListProxy& shown);
