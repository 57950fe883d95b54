#pragma once
// Every simulated module's Modbus-TCP server. One thread waits with epoll on all
// listeners and connections, so a thousand modules cost descriptors, not threads.
// A module listens at its address and its entry 0's local port, answers its Modbus
// address and 255 as unit ids (ModbusMap.h), and takes at most its record's
// maximum number of connections (1 to 8; 0 counts as 1). A connection is closed
// when it sends nothing for SimOptions::modbusIdleTimeout, or does not finish a
// request within modbusRequestTimeout of its first byte. At its maximum, a module
// closes its longest-quiet connection that is not in the middle of a request for
// a new one; a new connection finding every one mid-request is closed at once.

#include "SimModule.h"
#include "SimOptions.h"

#include "UdpSocket.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velqor::sim {

inline constexpr unsigned MAX_MODBUS_CONNECTIONS = 8;

// What of a module its Modbus-TCP server depends on.
struct ModbusSide {
    net::Endpoint endpoint; // its address, its entry 0's local port
    uint8_t unit = 0;       // its Modbus address
    bool listens = true;    // false in work mode TCP client
    unsigned maxConnections = 1;
    float tempCalib = 0.0f; // its calibration values: added to what it measures
    float humCalib = 0.0f;

    bool operator==(const ModbusSide&) const = default;
};

ModbusSide ModbusSideOf(const SimModule& module);

struct ModbusModuleStatus {
    std::optional<net::Endpoint> listening;
    std::string notListening; // why, when it does not listen
    uint8_t unit = 0;
    unsigned connections = 0;

    bool operator==(const ModbusModuleStatus&) const = default;
};

struct ModbusStats {
    uint64_t connections = 0; // accepted
    uint64_t turnedAway = 0;  // closed at once: the module had its maximum, all mid-request
    uint64_t displaced = 0;   // closed, quiet the longest, for a new connection
    uint64_t timedOut = 0;    // closed: idle, or a request not whole in time
    uint64_t requests = 0;    // complete frames received
    uint64_t answers = 0;     // replies and exceptions sent
    uint64_t unanswered = 0;  // other unit ids, silent modules

    bool operator==(const ModbusStats&) const = default;
};

class ModbusServer {
public:
    using LogSink = std::function<void(const std::string&)>;

    // log is called on the server's thread; without one, lines go to stderr
    // unless the options ask for quiet.
    ModbusServer(const SimOptions& options, LogSink log);
    ~ModbusServer();
    ModbusServer(const ModbusServer&) = delete;
    ModbusServer& operator=(const ModbusServer&) = delete;

    // Starts the thread and opens the listeners of these modules (by index). In a
    // network namespace of its own it first adds a missing module address to the
    // loopback interface. A module that cannot listen is logged and shown in
    // status(), and listens once its endpoint is free. Raises the soft limit of
    // open files to what the modules may need. False, with the reason in error,
    // when the server cannot run at all.
    [[nodiscard]] bool start(const std::vector<ModbusSide>& sides, std::string* error = nullptr);
    // Stops and joins the thread and closes every socket. status() and stats()
    // then keep what they were at the end.
    void stop();

    // The modules' new sides, by index: a new endpoint or work mode moves the
    // listener and closes the module's connections; a new unit id keeps them.
    // Returns once the change is made.
    void follow(const std::vector<std::pair<size_t, ModbusSide>>& changes);

    // Copies taken under the lock: safe while the thread runs.
    std::vector<ModbusModuleStatus> status() const;
    ModbusStats stats() const;
    // The time ReadingAt counts from.
    std::chrono::steady_clock::time_point readingsStart() const;

private:
    class Loop;
    SimOptions m_options;
    LogSink m_log;
    std::unique_ptr<Loop> m_loop;
    std::vector<ModbusModuleStatus> m_lastStatus;
    ModbusStats m_lastStats;
};

} // namespace velqor::sim
