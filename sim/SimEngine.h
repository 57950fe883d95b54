#pragma once
// The simulated modules' behaviour, without any I/O: one received datagram in,
// the replies to send out, with the configured faults already applied.

#include "SimModule.h"
#include "SimOptions.h"

#include "ModuleSide.h"

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace velqor::sim {

struct SimStats {
    uint64_t requests = 0;       // valid requests handled, answered or not
    uint64_t repliesSent = 0;    // datagrams handed out for sending, copies included
    uint64_t repliesDropped = 0; // replies the drop ratio swallowed

    bool operator==(const SimStats&) const = default;
};

struct SimResponse {
    // False for anything that is not a valid request (replies, bad checksums, noise).
    bool handled = false;
    // What the request was and what the modules did, for the log.
    std::string description;
    std::vector<std::vector<uint8_t>> replies;
    // Modules (by index) whose network record or device parameters the request
    // changed: what their Modbus-TCP servers follow.
    std::vector<size_t> changed;
};

class SimEngine {
public:
    explicit SimEngine(const SimOptions& options);

    SimResponse handle(std::span<const uint8_t> datagram);

    const std::vector<SimModule>& modules() const { return m_modules; }
    std::vector<SimModule>& modules() { return m_modules; }
    const SimStats& stats() const { return m_stats; }

private:
    void search(SimResponse& response);
    void readNet(SimModule& module, SimResponse& response);
    void writeNet(SimModule& module, const ModuleRequest& request, SimResponse& response);
    void factoryReset(SimModule& module, SimResponse& response);
    void writeMac(SimModule& module, const ModuleRequest& request, SimResponse& response);
    void deviceParams(SimModule& module, const ModuleRequest& request, SimResponse& response);

    // Applies the faults to one reply and queues what is left of it.
    void send(std::vector<uint8_t> reply, SimResponse& response);
    // A write's acknowledgement, unless acknowledgements are lost.
    void sendWriteAck(std::vector<uint8_t> reply, SimResponse& response);
    bool chance(double ratio);

    SimOptions m_options;
    std::vector<SimModule> m_modules;
    SimStats m_stats;
    std::mt19937_64 m_random;
};

} // namespace velqor::sim
