#pragma once
// "批量设置IP...": the batch dialog over the selected rows' modules, one at a
// time and modal to the window without a loop of its own. What it does to
// each module goes to the window through the hooks.

#include "Discovery.h"
#include "Mac.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class BatchAddressDialog;
class InfoArea;
class QWidget;
namespace velqor::exchange {
class ConfigExchange;
}
namespace velqor::modbus {
class CheckRunner;
}
namespace velqor::ops {
struct ModbusCheckResult;
}

class BatchLauncher {
public:
    struct Hooks {
        // A yes/no question to the user; true for yes.
        std::function<bool(const QString& question)> confirm;
        // The module's addresses were written; answersAt: where it answers now,
        // empty on DHCP.
        std::function<void(const velqor::Mac& mac, std::optional<uint32_t> answersAt)> addressed;
        // Its Modbus-TCP check after the write ended.
        std::function<void(const velqor::Mac& mac, const velqor::ops::ModbusCheckResult& result)>
            checked;
        // "生成报告..." at the batch's end.
        std::function<void(std::vector<velqor::DeviceEntry> modules)> reportAsked;
    };
    // All but hooks outlive the launcher; owner is the dialog's parent.
    BatchLauncher(velqor::exchange::ConfigExchange& exchange, velqor::modbus::CheckRunner& runner,
                  QWidget& owner, InfoArea& info, Hooks hooks);
    // The dialog goes with it.
    ~BatchLauncher();

    // A batch of modules; listed: every row of the list, whose other addresses
    // the plan avoids. Raises the batch that is running instead; says why when
    // no module is given.
    void open(std::vector<velqor::DeviceEntry> modules,
              const std::vector<velqor::DeviceEntry>& listed);
    // The dialog while one is open.
    [[nodiscard]] BatchAddressDialog* dialog() const;

private:
    velqor::exchange::ConfigExchange& m_exchange;
    velqor::modbus::CheckRunner& m_runner;
    QWidget& m_owner;
    InfoArea& m_info;
    Hooks m_hooks;
    QPointer<BatchAddressDialog> m_dialog;
};
