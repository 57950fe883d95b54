/*
 * Turns the device list into a file the user picks. The path comes from the dialog, the row order
 * from a temporary proxy, and the whole text is built in memory before it is written and the
 * result put into one line for the user. The temporary proxy takes only the sort from the proxy on
 * show, so the filter there has no effect on what is saved.
 */
#include "DeviceListSave.h"

#include "DeviceListExport.h"
#include "DeviceListModel.h"
#include "DeviceListProxy.h"
#include "FileDialogs.h"

#include "OutputFile.h"

#include <QCoreApplication>
#include <QFile>

#include <string>
#include <vector>

namespace {

struct DeviceListSaveTexts {
    Q_DECLARE_TR_FUNCTIONS(DeviceListSave)
};

// Every model row in the order the view sorts them, filtered or not.
std::vector<int> RowsInViewOrder(DeviceListModel& model, const DeviceListProxy& shown) {
    // A second view of the list, sorted as the window's and not filtered.
    DeviceListProxy order(model);
    // With no column chosen sortColumn() is -1, and sorting by -1 keeps the model's own order.
    order.sort(shown.sortColumn(), shown.sortOrder());
    std::vector<int> rows;
    rows.reserve(static_cast<size_t>(order.rowCount()));
    for (int row = 0; row < order.rowCount(); ++row)
        rows.push_back(order.modelRow(order.index(row, 0)));
    return rows;
}

} // namespace

QString SaveDeviceList(QWidget* owner, FileDialogs& dialogs, DeviceListModel& model,
                       const DeviceListProxy& shown) {
    const QString path = dialogs.saveFileName(
        owner, DeviceListSaveTexts::tr("保存设备列表"), QStringLiteral("velqor-modules.csv"),
        DeviceListSaveTexts::tr("CSV 表格 (*.csv);;JSON (*.json)"));
    if (path.isEmpty())
        return {};
    const std::vector<int> rows = RowsInViewOrder(model, shown);
    // Only the ending decides, not the filter picked in the dialog: list.JSON becomes JSON, a name
    // without an ending CSV.
    const bool json = path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive);
    const std::string text = json ? DeviceListJson(model, rows) : DeviceListCsv(model, rows);
    const auto failed =
        velqor::formats::WriteWholeFile(QFile::encodeName(path).toStdString(), text);
    return !failed ? DeviceListSaveTexts::tr("已保存 %1 个设备到 %2").arg(rows.size()).arg(path)
                   : DeviceListSaveTexts::tr("无法写入文件 %1：%2")
                         .arg(path, QString::fromStdString(failed->message));
}
