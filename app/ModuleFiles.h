#pragma once
// "备份..." and "恢复..." for the chosen module, in the record files velqorctl
// reads and writes (formats/, docs/record-format.md).
//
// A backup reads the module's network record and device parameters afresh and
// writes them into a folder as <MAC>-net.json and <MAC>-device.json, the bytes
// `velqorctl net get --json` and `device get --json` write. A restore checks
// the files, reads the module afresh, applies the files onto what it read and
// shows the result on the pages; "参数配置" and "配置设备参数" then write it.
// The list's "备份..." backs up every selected module into one folder, on the
// engine (ops::ModuleRun), with the window's progress bar and stop.

#include "FileDialogs.h"

#include "Mac.h"
#include "ModuleRun.h"
#include "ModuleTargets.h"
#include "PageHost.h"
#include "PartOps.h"

#include <QCoreApplication>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class NetworkPage;
class DevicePage;
class QWidget;

class ModuleFiles {
    Q_DECLARE_TR_FUNCTIONS(ModuleFiles)
public:
    // Everything given must outlive this.
    ModuleFiles(PageHost& host, NetworkPage& networkPage, DevicePage& devicePage, QWidget* owner);

    // Each asks for its folder or files through files.
    void backUp(FileDialogs& files);
    void restore(FileDialogs& files);

    // The window's progress bar and stop for a backup of many.
    struct RunHooks {
        std::function<bool(size_t total, std::function<void()> stop)> begin; // false: busy
        std::function<void(size_t ended, size_t total)> progress;
        std::function<void()> end;
    };
    // Backs up each module of rows (listed: every row of the list, so that a
    // MAC on two addresses is not read) into one folder.
    void backUpRows(std::vector<velqor::DeviceEntry> rows,
                    const std::vector<velqor::DeviceEntry>& listed, FileDialogs& files,
                    RunHooks hooks);
    [[nodiscard]] bool backingUpRows() const { return m_rows && m_rows->running(); }

    // The two file names of a backup, in folder.
    static QString NetFileName(const QString& folder, const velqor::Mac& mac);
    static QString DeviceFileName(const QString& folder, const velqor::Mac& mac);

private:
    struct LoadedFile {
        QString path;
        std::string text;
    };
    // How one part's read ended.
    struct PartRead {
        velqor::ops::Outcome outcome;
        velqor::ops::PartValues values;
    };
    // A backup or restore waiting for its reads.
    struct Job {
        bool restore = false;
        velqor::Mac mac{};
        QString folder; // a backup's
        std::optional<LoadedFile> netFile;
        std::optional<LoadedFile> deviceFile;
        std::unique_ptr<velqor::ops::ReadOp> netRead;
        std::unique_ptr<velqor::ops::ReadOp> paramsRead;
        std::optional<PartRead> net;
        std::optional<PartRead> params;
    };

    // Reads the files, sorts them into network record and device parameters and
    // checks them; a line names what is wrong.
    bool loadFiles(const QStringList& paths, Job& job);
    // Starts reading the part; the job ends once every read it started has.
    void read(velqor::ops::Part part);
    void partRead(velqor::ops::Part part, const velqor::ops::Outcome& outcome,
                  const velqor::ops::PartValues& values);
    void finishBackup(const Job& job);
    // Writes a backup's two files: the line that says how it went, and whether
    // both were written.
    std::pair<QString, bool> writeBackup(const QString& folder, const velqor::Mac& mac,
                                         const PartRead& net, const PartRead& params);
    std::shared_ptr<void> launchRow(size_t index, velqor::ops::ModuleRun::Ended ended);
    void finishRestore(const Job& job);
    void line(const QString& text);

    PageHost& m_host;
    NetworkPage& m_networkPage;
    DevicePage& m_devicePage;
    QWidget* m_owner;
    std::unique_ptr<Job> m_job;
    // A backup of many: its modules, folder, hooks and run.
    std::vector<velqor::ops::ModuleTarget> m_rowTargets;
    QString m_rowsFolder;
    RunHooks m_hooks;
    std::unique_ptr<velqor::ops::ModuleRun> m_rows;
};
