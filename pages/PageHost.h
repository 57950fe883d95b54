#pragma once
// What a tab page needs from the window that hosts it: the exchange with the
// modules (which the pages' operations run on), the chosen module's state, the
// information area, the runner of Modbus-TCP checks, and a few things only the
// window can do. Pages know nothing else of the window, so a test can host one
// with a fake exchange and no sockets.

#include "ChosenModule.h"

#include "Discovery.h"
#include "Mac.h"
#include "ReadingProfile.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velqor::exchange {
class ConfigExchange;
}
namespace velqor::modbus {
class CheckRunner;
}
namespace velqor::ops {
struct ModbusCheckResult;
}

// The information area as the pages write it: whole lines ending in "\r\n",
// shown at the next refresh.
class InfoArea {
public:
    virtual ~InfoArea() = default;
    virtual void clear() = 0;
    virtual void append(std::string_view line) = 0;
    virtual void refresh() = 0;
    // The whole text, as the last clear and appends left it.
    [[nodiscard]] virtual const std::string& text() const = 0;
};

class PageHost {
public:
    virtual ~PageHost() = default;
    virtual velqor::exchange::ConfigExchange& exchange() = 0;
    // Runs the Modbus-TCP checks off the UI thread; delivers on it.
    virtual velqor::modbus::CheckRunner& modbusRunner() = 0;
    virtual ChosenModule& chosen() = 0;
    virtual InfoArea& info() = 0;
    // Asks the user a yes/no question; true for yes.
    [[nodiscard]] virtual bool confirm(const QString& question) = 0;
    // The warning box of a refused network write. Never blocks; while one is open
    // or waiting, another is not added.
    virtual void warnWriteRefused() = 0;
    // The module of oldMac now answers as module (a new MAC, a reset): its list
    // row and the header follow.
    virtual void moduleAnswersAs(const velqor::Mac& oldMac, const velqor::DeviceEntry& module) = 0;
    // The module of mac took a static address: its list row and the header follow.
    virtual void moduleMoved(const velqor::Mac& mac, uint32_t address) = 0;
    // A Modbus-TCP check of mac ended: the list shows how.
    virtual void modbusChecked(const velqor::Mac& mac,
                               const velqor::ops::ModbusCheckResult& result) = 0;
    // The chosen module was reset: both pages read it again.
    virtual void readChosenModuleAgain() = 0;
    // The register profile and the period the window reads modules by.
    [[nodiscard]] virtual const velqor::formats::ReadingProfile& readingProfile() const = 0;
    [[nodiscard]] virtual std::chrono::milliseconds readingPeriod() const = 0;
    // Every module the list shows.
    [[nodiscard]] virtual std::vector<velqor::DeviceEntry> listedModules() const = 0;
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
// The same, and refused too when two modules answer for the chosen MAC: what
// is written there would reach both. True when refused: nothing may be sent.
[[nodiscard]] bool RefuseUnlessChosenModuleWritable(PageHost& host);
// A question answered no: the information area says that nothing was sent.
void ReportCancelled(InfoArea& info);

// "192.168.0.101 温湿度模块-1 02-00-00-00-00-01": how messages name a module.
QString ModuleLabel(const velqor::DeviceEntry& module);
