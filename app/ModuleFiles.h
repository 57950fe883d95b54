#pragma once
// "备份..." and "恢复..." for the chosen module, in the record files velqorctl
// reads and writes (formats/, docs/record-format.md).
//
// A backup reads the module's network record and device parameters afresh and
// writes them into a folder as <MAC>-net.json and <MAC>-device.json, the bytes
// `velqorctl net get --json` and `device get --json` write. A restore checks
// the files, reads the module afresh, applies the files onto what it read and
// shows the result on the pages; "参数配置" and "配置设备参数" then write it.

#include "FileDialogs.h"

#include "Mac.h"
#include "PageHost.h"
#include "PartOps.h"

#include <QCoreApplication>
#include <QString>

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
    void finishRestore(const Job& job);
    void line(const QString& text);

    PageHost& m_host;
    NetworkPage& m_networkPage;
    DevicePage& m_devicePage;
    QWidget* m_owner;
    std::unique_ptr<Job> m_job;
};
