/*
 * Saves a module's network and device parameters as two JSON files and loads such files back into
 * the pages. For the chosen module, one Job holds the reads and their answers; partRead() collects
 * these and, once none is owed, passes the job to finishBackup() or finishRestore(). A restore
 * writes nothing to the module: it fills the pages, from which the user writes. Backing up several
 * rows goes through a ModuleRun instead, which calls launchRow() for a module and keeps its
 * targets, folder and hooks in members. Both kinds of backup end in writeBackup().
 */
#include "ModuleFiles.h"

#include "DevicePage.h"
#include "NetworkPage.h"
#include "ReasonText.h"

#include "FormatError.h"
#include "InputFile.h"
#include "JsonDocument.h"
#include "OutputFile.h"
#include "RecordJson.h"

#include "DeviceParams.h"
#include "ParamBlock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

using velqor::ops::Part;

namespace {

QString Dashed(const velqor::Mac& mac) {
    return QString::fromStdString(velqor::MacDashedText(mac));
}

// The whole file or nothing: a half-written backup is worse than none.
QString WriteWhole(const QString& path, const std::string& text) {
    const auto failed =
        velqor::formats::WriteWholeFile(QFile::encodeName(path).toStdString(), text);
    // An empty string means the file was written; callers test for just that.
    return failed ? QString::fromStdString(failed->message) : QString();
}

} // namespace

ModuleFiles::ModuleFiles(PageHost& host, NetworkPage& networkPage, DevicePage& devicePage,
                         QWidget* owner)
    : m_host(host), m_networkPage(networkPage), m_devicePage(devicePage), m_owner(owner) {}

// The name depends on the folder and the MAC alone, so a later backup of the same module finds the
// earlier one. The overwrite questions rely on this.
QString ModuleFiles::NetFileName(const QString& folder, const velqor::Mac& mac) {
    return QDir(folder).filePath(Dashed(mac) + QStringLiteral("-net.json"));
}

QString ModuleFiles::DeviceFileName(const QString& folder, const velqor::Mac& mac) {
    return QDir(folder).filePath(Dashed(mac) + QStringLiteral("-device.json"));
}

void ModuleFiles::line(const QString& text) {
    m_host.info().append(InfoLine(text));
    m_host.info().refresh();
}

// Starts reading one part for the job in m_job, which must be set. The answer comes back through
// partRead().
void ModuleFiles::read(Part part) {
    auto op = std::make_unique<velqor::ops::ReadOp>(
        m_host.exchange(), part, m_job->mac,
        [this, part](const velqor::ops::Outcome& outcome, const velqor::ops::PartValues& values) {
            partRead(part, outcome, values);
        });
    // The op goes into its slot before it starts, because partRead() tells from the filled slots
    // which answers are still owed. The reference stays good after the move, as only the pointer
    // changes hands.
    velqor::ops::ReadOp& started = *op;
    (part == Part::Net ? m_job->netRead : m_job->paramsRead) = std::move(op);
    started.start();
}

void ModuleFiles::backUp(FileDialogs& files) {
    if (RefuseWithoutChosenModule(m_host))
        return;
    // With two modules behind one MAC, a read could come from either, so the backup is refused
    // before a folder is asked for.
    if (m_host.chosen().sharedMac) {
        m_host.info().clear();
        line(SharedMacRefusal());
        return;
    }
    // Copied once before the dialogs, so that the title, the file names and the reads all mean the
    // same module, even if another is chosen meanwhile.
    const velqor::Mac mac = m_host.chosen().selectedDeviceMac;
    const QString folder = files.folder(m_owner, tr("把 %1 的参数备份到文件夹").arg(Dashed(mac)));
    if (folder.isEmpty())
        return;
    const QString netPath = NetFileName(folder, mac);
    const QString devicePath = DeviceFileName(folder, mac);
    // One of the two files is enough to ask. No job has been made yet, so a "no" leaves an earlier
    // one that is still waiting as it was.
    if ((QFileInfo::exists(netPath) || QFileInfo::exists(devicePath)) &&
        !m_host.confirm(tr("%1 中已有此设备的备份。\n要覆盖吗？").arg(folder)))
        return;

    // Takes the place of a backup or restore still waiting for answers, whose reads are destroyed
    // with it.
    m_job = std::make_unique<Job>();
    m_job->mac = mac;
    m_job->folder = folder;
    m_host.info().clear();
    line(tr("备份参数..."));
    read(Part::Net);
    read(Part::Device);
}

// Sorts the files into the job's two slots by their content, not by name or order. An unreadable
// or malformed file, or a second one of the same kind, gives false, and restore() then drops the
// whole job. With two device files, for example, the first fills deviceFile, the second finds it
// taken, and neither is applied.
bool ModuleFiles::loadFiles(const QStringList& paths, Job& job) {
    for (const QString& path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            line(tr("无法读取文件 %1：%2").arg(path, file.errorString()));
            return false;
        }
        const std::string name = QFileInfo(path).fileName().toStdString();
        try {
            // The text is kept rather than parsed values, because finishRestore() has to load it
            // onto values that are read from the module later. It does so without opening the file
            // again.
            LoadedFile loaded{path, velqor::formats::ReadCapped(file.handle(), "'" + name + "'")};
            const velqor::formats::Json json = velqor::formats::ParseJson(loaded.text, name);
            const bool device = velqor::formats::IsDeviceParamsDocument(json);
            // Checked in full now, so nothing is read from the module for a bad file.
            if (device) {
                // The scratch store is thrown away; what counts is whether loading into it throws.
                // The network branch does the same with a record.
                velqor::DeviceParamStore scratch;
                velqor::formats::LoadDeviceParamsFile(loaded.text, name, scratch);
            } else {
                velqor::NetParamRecord scratch;
                velqor::formats::LoadNetRecordFile(loaded.text, name, scratch);
            }
            std::optional<LoadedFile>& slot = device ? job.deviceFile : job.netFile;
            if (slot) {
                line(device ? tr("只能载入一个设备参数文件") : tr("只能载入一个网络参数文件"));
                return false;
            }
            // A file saved from another module is accepted, which lets settings be carried from
            // one to another; the user is only told. A file with no "mac" text passes without a
            // line.
            if (json.contains("mac") && json["mac"].is_string() &&
                json["mac"].get<std::string>() != velqor::MacDashedText(job.mac))
                line(tr("%1 读自 %2，将载入到 %3")
                         .arg(QFileInfo(path).fileName(),
                              QString::fromStdString(json["mac"].get<std::string>()),
                              Dashed(job.mac)));
            slot = std::move(loaded);
        } catch (const velqor::formats::FormatError& e) {
            line(tr("文件不能载入：%1").arg(QString::fromStdString(e.text())));
            return false;
        }
    }
    return true;
}

void ModuleFiles::restore(FileDialogs& files) {
    if (RefuseWithoutChosenModule(m_host))
        return;
    const velqor::Mac mac = m_host.chosen().selectedDeviceMac;
    const QStringList paths =
        files.openFileNames(m_owner, tr("载入到 %1 的参数文件").arg(Dashed(mac)),
                            tr("参数文件 (*.json);;所有文件 (*)"));
    if (paths.isEmpty())
        return;
    // Built aside and moved into m_job only when every file has passed, so a bad file does not
    // disturb a job already waiting.
    auto job = std::make_unique<Job>();
    job->restore = true;
    job->mac = mac;
    m_host.info().clear();
    line(tr("载入参数文件..."));
    if (!loadFiles(paths, *job))
        return;
    // A job waiting still is dropped, its reads with it.
    m_job = std::move(job);
    // Applied onto what the module holds now, as velqorctl applies them.
    const bool net = m_job->netFile.has_value();
    const bool device = m_job->deviceFile.has_value();
    // Only the parts that have a file are read. There was at least one path and each accepted file
    // filled a slot, so at least one read starts and can finish the job.
    if (net)
        read(Part::Net);
    if (device)
        read(Part::Device);
}

void ModuleFiles::partRead(Part part, const velqor::ops::Outcome& outcome,
                           const velqor::ops::PartValues& values) {
    Job& job = *m_job;
    (part == Part::Net ? job.net : job.params) = PartRead{outcome, values};
    // An answer is owed where a read exists without its result. A restore of a device file alone
    // has no netRead, so the device answer by itself completes the job; a backup waits for both.
    if ((job.netRead && !job.net) || (job.paramsRead && !job.params))
        return;
    // The reads go with the job: this completion may destroy them.
    const std::unique_ptr<Job> done = std::move(m_job);
    if (done->restore)
        finishRestore(*done);
    else
        finishBackup(*done);
}

void ModuleFiles::finishBackup(const Job& job) {
    // backUp() starts both reads, so both results are set here. The shared MAC is noted only while
    // this module is still the chosen one, and it makes the next backUp() refuse at once.
    for (const auto* read : {&job.net, &job.params})
        if ((*read)->outcome.failure == velqor::ops::Failure::SharedMac &&
            m_host.chosen().selectedDeviceMac == job.mac)
            // Whichever answered first is not necessarily the module meant.
            m_host.chosen().sharedMac = true;
    line(writeBackup(job.folder, job.mac, *job.net, *job.params).first);
}

// Gives the line to show and whether both files were written. Both reads are judged before any
// file is touched, so a failed read leaves the files of an earlier backup as they were.
std::pair<QString, bool> ModuleFiles::writeBackup(const QString& folder, const velqor::Mac& mac,
                                                  const PartRead& net, const PartRead& params) {
    for (const auto* read : {&net, &params}) {
        const velqor::ops::Outcome& outcome = read->outcome;
        if (outcome.failure == velqor::ops::Failure::SharedMac)
            return {SharedMacRefusal(), false};
        if (!outcome.done())
            return {tr("备份失败：%1").arg(FailureReason(outcome)), false};
    }
    const velqor::NetParamRecord& record = net.values.record;
    const velqor::DeviceParamStore& store = params.values.store;
    const std::vector<int32_t>& reported = params.values.reported;

    const QString netPath = NetFileName(folder, mac);
    const QString devicePath = DeviceFileName(folder, mac);
    const std::pair<QString, std::string> files[] = {
        {netPath, velqor::formats::NetRecordFileText(mac, record)},
        {devicePath, velqor::formats::DeviceParamsFileText(mac, store, reported)},
    };
    for (const auto& [path, text] : files)
        if (const QString error = WriteWhole(path, text); !error.isEmpty())
            return {tr("无法写入文件 %1：%2").arg(path, error), false};
    // A short report still counts as a successful backup; this extra line is the only sign of it.
    if (reported.size() < velqor::DEVICE_PARAMS.size())
        line(tr("设备只报告了部分设备参数，文件中只有这些"));
    return {tr("已备份到 %1 和 %2").arg(netPath, devicePath), true};
}

void ModuleFiles::backUpRows(std::vector<velqor::DeviceEntry> rows,
                             const std::vector<velqor::DeviceEntry>& listed, FileDialogs& files,
                             RunHooks hooks) {
    if (rows.empty())
        return;
    // From here on the counts are of targets, not of selected rows: the folder title, the run's
    // total and the opening line all use targets.size().
    std::vector<velqor::ops::ModuleTarget> targets = velqor::ops::TargetsOfRows(rows, listed);
    const QString folder =
        files.folder(m_owner, tr("把 %1 个设备的参数备份到文件夹").arg(targets.size()));
    if (folder.isEmpty())
        return;
    // A single file of any one target is enough, and the question is asked once for the whole run,
    // not for each module.
    const bool held = std::any_of(targets.begin(), targets.end(), [&](const auto& target) {
        return QFileInfo::exists(NetFileName(folder, target.entry.mac)) ||
               QFileInfo::exists(DeviceFileName(folder, target.entry.mac));
    });
    if (held && !m_host.confirm(tr("%1 中已有其中一些设备的备份。\n要覆盖吗？").arg(folder)))
        return;
    // The members are changed only after begin() agrees, so a refusal leaves the targets and
    // folder of an earlier run alone. The stop callback looks m_rows up when it is called, and so
    // reaches the run created below.
    if (!hooks.begin(targets.size(), [this] { m_rows->stop(); }))
        return;
    m_hooks = std::move(hooks);
    m_rowTargets = std::move(targets);
    m_rowsFolder = folder;
    m_host.info().clear();
    line(tr("备份 %1 个设备的参数...").arg(m_rowTargets.size()));
    m_rows = std::make_unique<velqor::ops::ModuleRun>(
        m_rowTargets.size(),
        [this](size_t index, velqor::ops::ModuleRun::Ended ended) {
            return launchRow(index, std::move(ended));
        },
        velqor::ops::ModuleRun::Handlers{
            nullptr,
            [this](size_t, const velqor::ops::RunProgress& progress) {
                m_hooks.progress(progress.ended, progress.total);
            },
            [this](const velqor::ops::RunProgress& progress) {
                m_hooks.end();
                // Fewer ended than the total means the run was stopped: with 10 targets and 6
                // ended, 4 are given as not started.
                line(progress.ended < progress.total
                         ? tr("备份已停止：完成 %1 个，失败 %2 个，未进行 %3 个")
                               .arg(progress.done())
                               .arg(progress.failed)
                               .arg(progress.total - progress.ended)
                         : tr("备份结束：完成 %1 个，失败 %2 个")
                               .arg(progress.done())
                               .arg(progress.failed));
            }});
    m_rows->start();
}

// Starts the backup of one target and returns what keeps its reads alive, or null when there are
// none. ended takes true for a failure and is told once the target is finished.
std::shared_ptr<void> ModuleFiles::launchRow(size_t index, velqor::ops::ModuleRun::Ended ended) {
    const velqor::ops::ModuleTarget& target = m_rowTargets[index];
    const velqor::Mac mac = target.entry.mac;
    if (target.sharedMac) {
        // Which of the two modules a read reaches is chance.
        line(QStringLiteral("%1  %2").arg(Dashed(mac), SharedMacRefusal()));
        // Told as failed without a read being sent, so the module is counted among the failures.
        ended(true);
        return nullptr;
    }
    // The module's two reads, and what they gave.
    struct Reads {
        std::unique_ptr<velqor::ops::ReadOp> net;
        std::unique_ptr<velqor::ops::ReadOp> params;
        std::optional<PartRead> netRead;
        std::optional<PartRead> paramsRead;
    };
    auto reads = std::make_shared<Reads>();
    // Runs after each of the two answers and goes on only at the second, whichever part that is.
    // It holds a plain pointer because the ops inside Reads own these callbacks: a shared_ptr here
    // would make Reads keep itself alive for good.
    const auto both = [this, mac, ended, at = reads.get()] {
        if (!at->netRead || !at->paramsRead)
            return;
        const auto [said, written] = writeBackup(m_rowsFolder, mac, *at->netRead, *at->paramsRead);
        // Written before ended is told, so the last module's line stands above the run's summary.
        line(QStringLiteral("%1  %2").arg(Dashed(mac), said));
        // The engine lets the reads go from inside this: a copy is called.
        const auto told = ended;
        told(!written);
    };
    reads->net = std::make_unique<velqor::ops::ReadOp>(
        m_host.exchange(), Part::Net, mac,
        [at = reads.get(), both](const velqor::ops::Outcome& outcome,
                                 const velqor::ops::PartValues& values) {
            at->netRead = PartRead{outcome, values};
            both();
        });
    reads->params = std::make_unique<velqor::ops::ReadOp>(
        m_host.exchange(), Part::Device, mac,
        [at = reads.get(), both](const velqor::ops::Outcome& outcome,
                                 const velqor::ops::PartValues& values) {
            at->paramsRead = PartRead{outcome, values};
            both();
        });
    reads->net->start();
    reads->params->start();
    return reads;
}

void ModuleFiles::finishRestore(const Job& job) {
    ChosenModule& state = m_host.chosen();
    // Another module may have been chosen while the reads ran. Going on would put this module's
    // values into the pages of the other.
    if (state.selectedDeviceMac != job.mac) {
        line(tr("已选择其他设备，未载入"));
        return;
    }
    // True when the part cannot be used. A shared MAC is also noted on the chosen module, with its
    // own line ahead of the caller's.
    const auto refused = [&](const PartRead& read) {
        if (read.outcome.failure == velqor::ops::Failure::SharedMac) {
            state.sharedMac = true;
            line(SharedMacRefusal());
        }
        return !read.outcome.done();
    };
    if (job.netFile) {
        if (refused(*job.net)) {
            line(tr("读取网络参数失败，未载入 %1").arg(QFileInfo(job.netFile->path).fileName()));
        } else {
            // The values just read go in first and the file is loaded over them; the other way
            // round, the read would wipe out what the file set.
            state.netParamRecord = job.net->values.record;
            state.netRecordFrom = job.mac;
            // Checked when chosen; a file changed since then is refused here.
            try {
                velqor::formats::LoadNetRecordFile(
                    job.netFile->text, QFileInfo(job.netFile->path).fileName().toStdString(),
                    state.netParamRecord);
                // Reached only if the load did not throw, so the page and the line inviting a
                // write follow a file that was accepted.
                m_networkPage.fillFromRecord(state.netParamRecord);
                line(tr("已载入到\"网络参数\"页：点击\"参数配置\"写入设备"));
            } catch (const velqor::formats::FormatError& e) {
                line(tr("文件不能载入：%1").arg(QString::fromStdString(e.text())));
            }
        }
    }
    // Handled apart from the network part: a failed read or a refused file there does not keep the
    // device file from being loaded.
    if (job.deviceFile) {
        if (refused(*job.params)) {
            line(tr("读取设备参数失败，未载入 %1").arg(QFileInfo(job.deviceFile->path).fileName()));
        } else {
            // Only a read of every parameter makes the store this module's to write.
            state.deviceParamStore = job.params->values.store;
            // An incomplete read also clears a MAC left by an earlier full read, since the store
            // that one vouched for has just been replaced.
            if (job.params->values.complete())
                state.deviceParamsFrom = job.mac;
            else
                state.deviceParamsFrom.reset();
            try {
                velqor::formats::LoadDeviceParamsFile(
                    job.deviceFile->text, QFileInfo(job.deviceFile->path).fileName().toStdString(),
                    state.deviceParamStore);
                m_devicePage.storeToControls(state.deviceParamStore);
                line(tr("已载入到\"设备参数\"页：点击\"配置设备参数\"写入设备"));
            } catch (const velqor::formats::FormatError& e) {
                line(tr("文件不能载入：%1").arg(QString::fromStdString(e.text())));
            }
        }
    }
}
