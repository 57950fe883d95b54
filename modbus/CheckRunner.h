#pragma once
// Runs blocking Modbus checks on a bounded number of worker threads and hands
// each result back on the owner's thread.
//
//   owner thread:   start() queues a check; deliver() runs the completions of
//                   the checks that have ended, in the order they ended;
//                   cancel() forgets one (its completion never runs).
//   worker threads: run CheckModbus and call wake() once a result waits that
//                   the owner has not been told about.
//
// The window passes a wake that posts itself a queued call to deliver();
// velqorctl passes none and blocks in waitForResults(). Everything but wake
// runs on the owner's thread. The destructor stops the checks in progress at
// once (their sockets are closed, nothing more is sent), drops the queued ones
// and joins the workers; no completion runs after it, and wake may run until it
// returns, so the runner goes before what its wake reaches.

#include "ModbusCheck.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace velqor::modbus {

// As many connections at once as a small control system keeps open.
inline constexpr size_t DEFAULT_PARALLEL_CHECKS = 32;

class CheckRunner {
public:
    using Done = std::function<void(const CheckResult&)>;
    using Wake = std::function<void()>;
    using Ticket = uint64_t;
    // Replaces CheckModbus in tests; called on a worker thread.
    using Checker = std::function<CheckResult(const CheckRequest&, net::SocketHandle stopFd)>;

    explicit CheckRunner(Wake wake = {}, size_t parallel = DEFAULT_PARALLEL_CHECKS,
                         Checker checker = {});
    ~CheckRunner();
    CheckRunner(const CheckRunner&) = delete;
    CheckRunner& operator=(const CheckRunner&) = delete;

    // Queues a check; it starts once fewer than `parallel` run.
    Ticket start(const CheckRequest& request, Done done);
    // The check's completion will not run; a check in progress is left to end.
    void cancel(Ticket ticket);
    // Runs the completions of ended checks; returns how many ran. A completion
    // may start or cancel checks.
    size_t deliver();
    // Blocks until a result waits to be delivered or until passes; true when one waits.
    bool waitForResults(std::chrono::steady_clock::time_point until);
    // Checks started and not yet delivered or cancelled.
    [[nodiscard]] size_t pending() const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

} // namespace velqor::modbus
