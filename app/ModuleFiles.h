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

#include "ExchangeListener.h"
#include "Mac.h"
#include "PageHost.h"

#include <QCoreApplication>
#include <QString>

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

    // Whether an exchange request is one of this backup's or restore's reads:
    // its outcome then goes to onRequestEnded and not to the pages.
    [[nodiscard]] bool owns(velqor::exchange::RequestId id) const;
    void onRequestEnded(const velqor::exchange::RequestOutcome& outcome);

    // The two file names of a backup, in folder.
    static QString NetFileName(const QString& folder, const velqor::Mac& mac);
    static QString DeviceFileName(const QString& folder, const velqor::Mac& mac);

private:
    struct LoadedFile {
        QString path;
        std::string text;
    };
    // A backup or restore waiting for its reads.
    struct Job {
        bool restore = false;
        velqor::Mac mac{};
        QString folder; // a backup's
        std::optional<LoadedFile> netFile;
        std::optional<LoadedFile> deviceFile;
        std::optional<velqor::exchange::RequestId> netRead;
        std::optional<velqor::exchange::RequestId> paramsRead;
        std::optional<velqor::exchange::RequestOutcome> net;
        std::optional<velqor::exchange::RequestOutcome> params;
    };

    // Reads the files, sorts them into network record and device parameters and
    // checks them; a line names what is wrong.
    bool loadFiles(const QStringList& paths, Job& job);
    void finishBackup(const Job& job);
    void finishRestore(const Job& job);
    void line(const QString& text);

    PageHost& m_host;
    NetworkPage& m_networkPage;
    DevicePage& m_devicePage;
    QWidget* m_owner;
    std::optional<Job> m_job;
};
