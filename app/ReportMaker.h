#pragma once
// "生成报告...": the commissioning report of the modules given (the list's
// selection, or a batch's modules at its end), by address. Asks for the site,
// customer and technician (HandoverDialog), then for the file (PDF, CSV or
// JSON, by its name), reads each module afresh and checks it over Modbus-TCP
// (ops::ReportGathering, with progress and stop), then writes the file whole
// or not at all. The PDF is in the window's language.

#include "HandoverDialog.h"

#include "CheckRunner.h"
#include "ConfigExchange.h"
#include "ReportGathering.h"

#include "Discovery.h"

#include <QObject>
#include <QString>

#include <QPointer>

#include <memory>
#include <vector>

class FileDialogs;
class QWidget;

class ReportMaker : public QObject {
    Q_OBJECT
public:
    // exchange and runner must outlive the maker; owner is the file dialog's
    // (not the maker's parent: its owner ends it before the runner).
    ReportMaker(velqor::exchange::ConfigExchange& exchange, velqor::modbus::CheckRunner& runner,
                QWidget* owner);
    ~ReportMaker() override;

    // Asks who hands the site over (a window-modal dialog; the rest follows its
    // OK), then for the file, then gathers and writes. Says why in a line when
    // nothing is made: no module given, a report under way.
    void make(std::vector<velqor::DeviceEntry> modules, FileDialogs& dialogs);
    [[nodiscard]] bool running() const { return m_gathering != nullptr; }
    // No further module is read; the report is not written.
    void stop();

Q_SIGNALS:
    // A line for the information area.
    void reported(const QString& line);
    // Reading and checking total modules begins.
    void gathering(int total);
    // ended of total modules are read and checked (the engine's counts).
    void progressed(int ended, int total);
    // The file is written, or could not be, or the report was stopped.
    void finished();

private:
    void handedOver(std::vector<velqor::DeviceEntry> modules, FileDialogs& dialogs);
    void gathered(const std::vector<velqor::ops::ReportReading>& readings, bool stopped);

    velqor::exchange::ConfigExchange& m_exchange;
    velqor::modbus::CheckRunner& m_runner;
    QWidget* m_owner;
    QString m_path;
    Handover m_handover;
    QPointer<HandoverDialog> m_asking;
    std::unique_ptr<velqor::ops::ReportGathering> m_gathering;
};
