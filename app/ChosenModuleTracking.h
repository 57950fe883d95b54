#pragma once
// The chosen module as the list changes under it: chosen from the highlighted
// row, its row's moves and new MACs followed into what the pages show, and the
// "当前设备" header above the pages, which says when the list highlights
// another module.

#include "ChosenModule.h"

#include "DeviceParams.h"
#include "Discovery.h"
#include "Mac.h"

#include <cstdint>
#include <optional>

class DeviceListModel;
class DeviceListProxy;
class ElidedLabel;
class QTreeView;

class ChosenModuleTracking {
public:
    // list shows model through proxy; all of them, and header, outlive the tracking.
    ChosenModuleTracking(DeviceListModel& model, const DeviceListProxy& proxy,
                         const QTreeView& list, ElidedLabel& header);

    // The module the pages show and write, and what was read from it.
    [[nodiscard]] ChosenModule& chosen() { return m_chosen; }
    [[nodiscard]] bool isChosen(const velqor::Mac& mac) const;
    // The model's row of the highlighted row: the current one when it is
    // selected, else the first selected.
    [[nodiscard]] std::optional<int> highlightedRow() const;
    // Chooses the highlighted row's module; false when no row is highlighted.
    bool chooseHighlighted();
    // The rows of oldMac list module now (a new MAC, a reset).
    void answersAs(const velqor::Mac& oldMac, const velqor::DeviceEntry& module);
    // The module of mac answers from address now.
    void moved(const velqor::Mac& mac, uint32_t address);
    // The device parameters read from mac, when it is the chosen module and all
    // of them were read from it.
    [[nodiscard]] std::optional<velqor::DeviceParamStore>
    deviceParamsOf(const velqor::Mac& mac) const;
    // The header as the chosen module and the highlighted row are now.
    void updateHeader();

private:
    DeviceListModel& m_model;
    const DeviceListProxy& m_proxy;
    const QTreeView& m_list;
    ElidedLabel& m_header;
    ChosenModule m_chosen;
};
