#pragma once
// "批量设置IP...": the settings for a batch of modules, the plan (MAC -> new IP
// and Modbus address) shown before anything is sent, then the run one module at
// a time with a progress bar, a result per module, Stop (after the current
// module) and a summary naming the modules that failed.

#include "BatchAddressPlan.h"
#include "BatchAddressRun.h"

#include "ConfigExchange.h"
#include "Discovery.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Ui {
class BatchAddressDialog;
}
class QTreeWidgetItem;

class BatchAddressDialog : public QDialog, private BatchRunListener {
    Q_OBJECT
public:
    // Asks the user a yes/no question; true for yes.
    using Confirm = std::function<bool(const QString& question)>;

    // modules: the selected rows in the order shown. othersAddresses: the IPs of
    // the listed modules outside the batch. exchange must outlive the dialog.
    BatchAddressDialog(velqor::exchange::ConfigExchange& exchange,
                       std::vector<velqor::DeviceEntry> modules,
                       std::vector<uint32_t> othersAddresses, Confirm confirm,
                       QWidget* parent = nullptr);
    ~BatchAddressDialog() override;

    [[nodiscard]] bool running() const { return m_run && m_run->running(); }
    // Whether an exchange request is the run's: its outcome then goes to
    // onRequestEnded and nowhere else.
    [[nodiscard]] bool owns(velqor::exchange::RequestId id) const;
    void onRequestEnded(const velqor::exchange::RequestOutcome& outcome);

    // The plan as the settings stand; empty while they are refused.
    const std::vector<PlannedModule>& plan() const { return m_plan; }

Q_SIGNALS:
    // The module answers with its new address, read back.
    void moduleAddressed(const velqor::Mac& mac, uint32_t ip, bool usesDhcp);
    // A line for the information area: each module's result, then the summary.
    void reported(const QString& line);
    void runFinished();

protected:
    // Esc and the close box: not while modules are being written.
    void reject() override;

private:
    void replan();
    void onStartClicked();
    void onStopClicked();
    void setEditable(bool editable);
    // Asks about new IPs that listed modules hold already and a gateway outside
    // the subnet; true to go on.
    bool confirmNotes();

    void moduleStarted(size_t index) override;
    void moduleEnded(size_t index, const BatchModuleResult& result) override;
    void runEnded(bool stopped) override;

    std::unique_ptr<Ui::BatchAddressDialog> m_ui;
    velqor::exchange::ConfigExchange& m_exchange;
    std::vector<velqor::DeviceEntry> m_modules;
    std::vector<uint32_t> m_othersAddresses;
    Confirm m_confirm;
    std::vector<PlannedModule> m_plan;
    std::optional<BatchSettings> m_settings;
    std::unique_ptr<BatchAddressRun> m_run;
    std::vector<QTreeWidgetItem*> m_rows; // one per planned module
    std::vector<velqor::Mac> m_failed;
    size_t m_ended = 0;
};
