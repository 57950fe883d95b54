#pragma once
// What a tab page needs from the window that hosts it: the exchange with the
// modules (the chosen module's state, and the requests it sends), the
// information area, and a few things only the window can do. Pages know nothing
// else of the window, so a test can host one with a fake exchange and no sockets.

#include "Discovery.h"
#include "Mac.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velqor::exchange {
class ConfigExchange;
}

// The information area as the pages write it: whole lines ending in "\r\n",
// shown at the next refresh.
class InfoArea {
public:
    virtual ~InfoArea() = default;
    virtual void clear() = 0;
    virtual void append(std::string_view line) = 0;
    virtual void refresh() = 0;
};

class PageHost {
public:
    virtual ~PageHost() = default;
    virtual velqor::exchange::ConfigExchange& exchange() = 0;
    virtual InfoArea& info() = 0;
    // Asks the user a yes/no question; true for yes.
    [[nodiscard]] virtual bool confirm(const QString& question) = 0;
    // The warning box of a refused network write. Never blocks; while one is open
    // or waiting, another is not added.
    virtual void warnWriteRefused() = 0;
    // The chosen module answers with a new MAC: its list row follows.
    virtual void moduleMacChanged(const velqor::Mac& oldMac, const velqor::DeviceEntry& module) = 0;
    // A listed module other than mac that answers from address; empty when none.
    [[nodiscard]] virtual std::optional<velqor::DeviceEntry>
    listedModuleAt(uint32_t address, const velqor::Mac& mac) const = 0;
};

// A line of the information area from a text shown to the user (translated
// where a translation is loaded): UTF-8, ending in "\r\n".
std::string InfoLine(const QString& text);

// The buttons of the chosen module with none chosen: the information area says
// to choose one. True when refused: nothing may be sent.
[[nodiscard]] bool RefuseWithoutChosenModule(PageHost& host);
// A question answered no: the information area says that nothing was sent.
void ReportCancelled(InfoArea& info);

// "192.168.0.101 温湿度模块-1 02-00-00-00-00-01": how messages name a module.
QString ModuleLabel(const velqor::DeviceEntry& module);
