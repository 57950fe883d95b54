#pragma once
// Runs the simulated modules behind one UDP socket on a thread of their own, so
// tests can start them in-process and look at their state while they run.

#include "ModbusServer.h"
#include "SimEngine.h"
#include "SimModule.h"
#include "SimOptions.h"

#include "UdpSocket.h"
#include "WakeablePoll.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace velqor::sim {

class SimServer {
public:
    // Receives one line per request handled. Without one, lines go to stderr
    // unless the options ask for quiet.
    using LogSink = std::function<void(const std::string&)>;

    explicit SimServer(const SimOptions& options, LogSink log = {});
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    // Opens and binds the socket and starts the thread, and with options.modbus the
    // modules' Modbus-TCP servers. False, with the reason in error, when the socket
    // cannot be set up, Modbus-TCP cannot run, or the server already runs.
    [[nodiscard]] bool start(std::string* error = nullptr);
    // Stops and joins the thread; pending delayed replies are not sent.
    void stop();
    bool running() const { return m_thread.joinable(); }

    [[nodiscard]] std::optional<net::Endpoint> localEndpoint() const;

    // The modules' Modbus-TCP servers once started (options.modbus), else null;
    // after stop() they keep their last status and counts. A write's replies go
    // out only once its module's server follows it.
    const ModbusServer* modbus() const { return m_modbus.get(); }

    // Copies taken under the lock: safe while the thread runs.
    std::vector<SimModule> snapshot() const;
    SimStats stats() const;
    nlohmann::json stateJson() const;

    // Waits until at least count valid requests have been handled (their replies
    // sent). False on time-out.
    [[nodiscard]] bool waitForRequests(uint64_t count, std::chrono::milliseconds timeout) const;

private:
    bool startModbus(std::string* error);
    void run();
    void serve(std::span<const uint8_t> datagram, const net::Endpoint& from);
    // Sleeps, but wakes when stop() is called; false then.
    bool pause(unsigned ms);
    void log(const std::string& line) const;

    SimOptions m_options;
    LogSink m_log;
    net::UdpSocket m_socket;
    net::WakeablePoll m_poll;
    std::unique_ptr<ModbusServer> m_modbus;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_handled;
    SimEngine m_engine;    // guarded by m_mutex
    uint64_t m_served = 0; // requests whose replies are out; guarded by m_mutex
};

} // namespace velqor::sim
