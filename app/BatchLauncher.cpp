#include "BatchLauncher.h"

#include "BatchAddressDialog.h"

#include "PageHost.h"

#include <QCoreApplication>

#include <algorithm>
#include <utility>

namespace {

struct BatchLauncherTexts {
    Q_DECLARE_TR_FUNCTIONS(BatchLauncher)
};

} // namespace

BatchLauncher::BatchLauncher(velqor::exchange::ConfigExchange& exchange,
                             velqor::modbus::CheckRunner& runner, QWidget& owner, InfoArea& info,
                             Hooks hooks)
    : m_exchange(exchange), m_runner(runner), m_owner(owner), m_info(info),
      m_hooks(std::move(hooks)) {}

BatchLauncher::~BatchLauncher() {
    delete m_dialog;
}

BatchAddressDialog* BatchLauncher::dialog() const {
    return m_dialog;
}

void BatchLauncher::open(std::vector<velqor::DeviceEntry> modules,
                         const std::vector<velqor::DeviceEntry>& listed) {
    if (m_dialog && m_dialog->running()) {
        m_dialog->raise();
        return;
    }
    if (modules.empty()) {
        m_info.clear();
        m_info.append(InfoLine(BatchLauncherTexts::tr(
            "请先在设备列表中选择要批量设置的设备（按住Ctrl或Shift可多选）")));
        m_info.refresh();
        return;
    }
    std::vector<uint32_t> others;
    for (const velqor::DeviceEntry& row : listed)
        if (std::none_of(modules.begin(), modules.end(),
                         [&](const velqor::DeviceEntry& m) { return m.mac == row.mac; }))
            others.push_back(row.address);
    delete m_dialog;
    m_dialog = new BatchAddressDialog(m_exchange, m_runner, std::move(modules), std::move(others),
                                      m_hooks.confirm, &m_owner);
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    BatchAddressDialog* dialog = m_dialog;
    QObject::connect(dialog, &BatchAddressDialog::moduleAddressed, dialog,
                     [this](const velqor::Mac& mac, std::optional<uint32_t> answersAt) {
                         m_hooks.addressed(mac, answersAt);
                     });
    QObject::connect(dialog, &BatchAddressDialog::modbusChecked, dialog,
                     [this](const velqor::Mac& mac, const velqor::ops::ModbusCheckResult& result) {
                         m_hooks.checked(mac, result);
                     });
    QObject::connect(dialog, &BatchAddressDialog::reportAsked, dialog,
                     [this](std::vector<velqor::DeviceEntry> modules) {
                         m_hooks.reportAsked(std::move(modules));
                     });
    QObject::connect(dialog, &BatchAddressDialog::reported, dialog, [this](const QString& line) {
        m_info.append(InfoLine(line));
        m_info.refresh();
    });
    m_info.clear();
    m_info.append(InfoLine(BatchLauncherTexts::tr("批量设置IP...")));
    m_info.refresh();
    // Modal to the window, without a loop of its own: replies go on.
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->show();
}
