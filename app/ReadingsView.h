#pragma once
// "实时数据": the readings of the modules the window reads, plotted over the
// last minute, ten minutes or hour, temperature and humidity each in a plot of
// its own, with a module's limits as bands once its device parameters are
// known. Pause, clear, save the plots as PNG, and log every sample to CSV
// (formats::ReadingLog). Samples come from the window's ReadingWatch.

#include "FileDialogs.h"
#include "ReadingPlot.h"

#include "ModbusCheck.h"
#include "ProfileReads.h"
#include "ReadingLog.h"
#include "ReadingProfile.h"
#include "SampleRing.h"

#include "DeviceParams.h"
#include "Mac.h"

#include <QDialog>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

class ReadingsView : public QDialog {
    Q_OBJECT
public:
    // The device parameters of mac, when the window has read them.
    using ParamsOf = std::function<std::optional<velqor::DeviceParamStore>(const velqor::Mac&)>;

    // The profile the samples are decoded by, named in a log's header.
    using ProfileOf = std::function<const velqor::formats::ReadingProfile&()>;

    // dialogs must outlive the view.
    ReadingsView(FileDialogs& dialogs, ParamsOf paramsOf, ProfileOf profileOf,
                 QWidget* parent = nullptr);
    ~ReadingsView() override;

    void add(const velqor::Mac& mac, const velqor::modbus::CheckRequest& request,
             const velqor::modbus::Sample& sample, const velqor::modbus::Reading& reading);
    // The CSV log is open.
    [[nodiscard]] bool logging() const { return m_readingLog != nullptr; }

    [[nodiscard]] ReadingPlot& temperaturePlot() { return *m_plots[0]; }
    [[nodiscard]] ReadingPlot& humidityPlot() { return *m_plots[1]; }
    // Replots now rather than at the next turn of the event loop.
    void replot();

private:
    void replotSoon();
    void onClear();
    void onSavePng();
    void onLogToggled(bool on);
    void say(const QString& text);
    [[nodiscard]] double span() const;

    FileDialogs& m_dialogs;
    ParamsOf m_paramsOf;
    ProfileOf m_profileOf;
    QListWidget* m_modules = nullptr;
    QComboBox* m_span = nullptr;
    QPushButton* m_pause = nullptr;
    QPushButton* m_log = nullptr;
    QLabel* m_status = nullptr;
    ReadingPlot* m_plots[2] = {nullptr, nullptr};
    // Each module's series, the same in both plots and in the module list's rows.
    std::map<velqor::Mac, size_t> m_tracks;
    double m_latest = 0.0;
    std::unique_ptr<velqor::formats::ReadingLog> m_readingLog;
    bool m_replotPosted = false;
};
