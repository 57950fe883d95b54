/*
 * Keeps a chosen module in step with a list that changes under it. Choosing takes the highlighted
 * row's entry into m_chosen; later changes of address or MAC go to the model's rows first, then to
 * m_chosen when they concern the same module. Each of these ends by rebuilding the header, which
 * compares the chosen MAC with the highlighted row's. Selection indexes belong to the proxy, so
 * they are mapped to model rows before use.
 */
#include "ChosenModuleTracking.h"

#include "DeviceListModel.h"
#include "DeviceListProxy.h"
#include "ElidedLabel.h"

#include "TextParsers.h"

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QTreeView>

namespace {

struct ChosenModuleTexts {
    Q_DECLARE_TR_FUNCTIONS(ChosenModuleTracking)
};

// The chosen module as the header shows it: its MAC in the list's form, so that
// it reads the same in both places.
QString HeaderLabel(const velqor::DeviceEntry& module) {
    return QStringLiteral("%1  %2  %3")
        .arg(QString::fromStdString(module.addressText), QString::fromStdString(module.name),
             QString::fromStdString(velqor::MacListText(module.mac)));
}

} // namespace

ChosenModuleTracking::ChosenModuleTracking(DeviceListModel& model, const DeviceListProxy& proxy,
                                           const QTreeView& list, ElidedLabel& header)
    : m_model(model), m_proxy(proxy), m_list(list), m_header(header) {}

bool ChosenModuleTracking::isChosen(const velqor::Mac& mac) const {
    return m_chosen.chosen && m_chosen.selectedDeviceMac == mac;
}

std::optional<int> ChosenModuleTracking::highlightedRow() const {
    const QItemSelectionModel* selection = m_list.selectionModel();
    QModelIndex highlighted = selection->currentIndex();
    // Qt's current index can stay on a row that is no longer selected, so it counts only while its
    // row is selected.
    if (!highlighted.isValid() || !selection->isRowSelected(highlighted.row())) {
        const QModelIndexList selected = selection->selectedRows();
        if (selected.isEmpty())
            return std::nullopt;
        highlighted = selected.first();
    }
    return m_proxy.modelRow(highlighted);
}

bool ChosenModuleTracking::chooseHighlighted() {
    const auto row = highlightedRow();
    if (!row)
        return false;
    m_chosen.choose(*m_model.module(*row));
    updateHeader();
    return true;
}

void ChosenModuleTracking::answersAs(const velqor::Mac& oldMac, const velqor::DeviceEntry& module) {
    // Waiting rows enter on top and shift every row number, so they are shown before the loop
    // starts counting.
    m_model.flush();
    for (int row = 0; row < m_model.rowCount(); ++row)
        if (m_model.module(row)->mac == oldMac)
            m_model.replaceRow(row, module);
    // The test uses the new MAC: after a MAC change, the entry is refreshed only if
    // selectedDeviceMac already holds that MAC.
    if (isChosen(module.mac))
        m_chosen.chosen = module;
    updateHeader();
}

void ChosenModuleTracking::moved(const velqor::Mac& mac, uint32_t address) {
    m_model.moveModule(mac, address);
    if (isChosen(mac)) {
        m_chosen.chosen->address = address;
        m_chosen.chosen->addressText = velqor::FormatDottedQuad(address);
    }
    updateHeader();
}

std::optional<velqor::DeviceParamStore>
ChosenModuleTracking::deviceParamsOf(const velqor::Mac& mac) const {
    if (m_chosen.deviceParamsAreChosenModules() && m_chosen.selectedDeviceMac == mac)
        return m_chosen.deviceParamStore;
    return std::nullopt;
}

void ChosenModuleTracking::updateHeader() {
    QString text = m_chosen.chosen
                       ? ChosenModuleTexts::tr("当前设备：%1").arg(HeaderLabel(*m_chosen.chosen))
                       : ChosenModuleTexts::tr("当前设备：未选择（双击设备列表中的设备）");
    // The pages stay on the chosen module: say so when the list shows another.
    const auto row = highlightedRow();
    // MACs are compared, not rows: a module listed at two addresses gets no notice when its other
    // row is highlighted.
    if (m_chosen.chosen && row && m_model.module(*row)->mac != m_chosen.selectedDeviceMac)
        text += ChosenModuleTexts::tr("（列表中选中的是其他设备，双击或按回车读取）");
    m_header.setFullText(text);
}
