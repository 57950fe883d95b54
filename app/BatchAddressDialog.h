#pragma once
// "批量设置IP...": the settings for a batch of modules, the plan (MAC -> new IP
// and Modbus address) shown before anything is sent, then the run
// (ops::BatchAddressing on the engine) with a progress bar, a result per
// module, Stop (no new module starts), a summary naming the modules that
// failed, and a retry of those alone. With "完成后检测Modbus-TCP" each module
// whose addresses are written is then checked over Modbus-TCP, a result each.
// The dialog remembers its last settings.

#include "BatchAddressPlan.h"

#include "BatchAddressing.h"
#include "CheckRunner.h"
#include "ConfigExchange.h"
#include "Discovery.h"
#include "ModbusCheckOp.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Ui {
class BatchAddressDialog;
}
class QTreeWidgetItem;

class BatchAddressDialog : public QDialog {
    Q_OBJECT
public:
    // Asks the user a yes/no question; true for yes.
    using Confirm = std::function<bool(const QString& question)>;

    // modules: the selected rows in the order shown. othersAddresses: the IPs of
    // the listed modules outside the batch. exchange and runner (the Modbus-TCP
    // checks) must outlive the dialog.
    BatchAddressDialog(velqor::exchange::ConfigExchange& exchange,
                       velqor::modbus::CheckRunner& runner,
                       std::vector<velqor::DeviceEntry> modules,
                       std::vector<uint32_t> othersAddresses, Confirm confirm,
                       QWidget* parent = nullptr);
    ~BatchAddressDialog() override;

    // Modules are being written, or checked after.
    [[nodiscard]] bool running() const { return m_batch && m_batch->running(); }

    // The plan as the settings stand; empty while they are refused.
    const std::vector<velqor::ops::PlannedModule>& plan() const { return m_plan; }

Q_SIGNALS:
    // The module's new addresses were read back; answersAt: where it answers
    // now, empty on DHCP (it still answers where it was heard).
    void moduleAddressed(const velqor::Mac& mac, std::optional<uint32_t> answersAt);
    // The module's Modbus-TCP check after its addresses were written ended.
    void modbusChecked(const velqor::Mac& mac, const velqor::ops::ModbusCheckResult& result);
    // A line for the information area: each module's result, then the summary.
    void reported(const QString& line);
    void runFinished();
    // "生成报告..." after a run: the batch's modules, at their current addresses.
    void reportAsked(std::vector<velqor::DeviceEntry> modules);

protected:
    // Esc and the close box: not while modules are being written.
    void reject() override;

private:
    void restoreSettings();
    void saveSettings() const;
    void replan();
    void onStartClicked();
    void onRetryClicked();
    void onStopClicked();
    // The batch's run begins: rows, progress and buttons for count modules.
    void beginRun(size_t count);
    void setEditable(bool editable);
    // Asks about new IPs that listed modules hold already and a gateway outside
    // the subnet; true to go on.
    bool confirmNotes();

    void moduleStarted(size_t index);
    void moduleEnded(size_t index, const velqor::ops::BatchModuleResult& result);
    void checkEnded(size_t index, const velqor::ops::ModbusCheckResult& result);
    // The summary, once no module is written or checked any more.
    void runEnded(bool stopped);

    std::unique_ptr<Ui::BatchAddressDialog> m_ui;
    velqor::exchange::ConfigExchange& m_exchange;
    velqor::modbus::CheckRunner& m_runner;
    std::vector<velqor::DeviceEntry> m_modules; // as listed, each MAC once
    std::vector<uint32_t> m_othersAddresses;
    Confirm m_confirm;
    std::vector<velqor::ops::PlannedModule> m_plan;
    std::optional<velqor::ops::BatchSettings> m_settings;
    // The run of the plan shown; gone once the plan changes.
    std::unique_ptr<velqor::ops::BatchAddressing> m_batch;
    std::vector<QTreeWidgetItem*> m_rows; // one per module, in the plan's order
    std::vector<velqor::Mac> m_failed;    // in this run
    size_t m_ended = 0;                   // in this run
    size_t m_runSize = 0;
    bool m_checking = false; // this run checks each written module
    // The modules checked in this run.
    size_t m_answering = 0;
    std::vector<velqor::Mac> m_silent;
};
