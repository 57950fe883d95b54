/*
 * Drives a queue of module indexes through a bounded number of operations at once. start() and
 * retryFailed() choose the queue and run() resets the counts; launch() then starts operations up
 * to the limit, the queue's end or a stop, and each completion comes back through ended(), which
 * frees a place and calls launch() again. Because a handler may destroy the run, code that goes on
 * after one first checks the m_alive token.
 */
#include "ModuleRun.h"

#include <algorithm>
#include <utility>

namespace velqor::ops {

ModuleRun::ModuleRun(size_t modules, Launch launch, Handlers handlers, RunOptions options)
    : m_launch(std::move(launch)), m_handlers(std::move(handlers)), m_options(options),
      m_states(modules, State::NotRun), m_flights(modules), m_alive(std::make_shared<bool>(true)) {
    // With a limit of 0 the loop in launch() would start nothing, and a run with modules would not
    // finish.
    m_options.parallel = std::max<size_t>(m_options.parallel, 1);
}

ModuleRun::~ModuleRun() {
    // A completion called while the flights are being destroyed finds the token expired and leaves
    // the run alone.
    m_alive.reset();
    // The flights go with the run, each cancelling what it waits for.
}

bool ModuleRun::start() {
    if (m_running)
        return false;
    std::vector<size_t> all(m_states.size());
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = i;
    return run(std::move(all));
}

bool ModuleRun::retryFailed() {
    if (m_running)
        return false;
    std::vector<size_t> failed;
    for (size_t i = 0; i < m_states.size(); ++i)
        if (m_states[i] == State::Failed)
            failed.push_back(i);
    if (failed.empty())
        return false;
    return run(std::move(failed));
}

void ModuleRun::stop() {
    if (!m_running || m_progress.stopped)
        return;
    m_progress.stopped = true;
    // True when an ended handler calls stop() with nothing else in flight, say 3 of 10 started and
    // 3 ended. Clearing m_running keeps the launch() that follows in ended() from telling the end
    // again. While launch() is at work, the check after its loop does this instead.
    if (!m_launching && m_progress.finished()) {
        m_running = false;
        if (m_handlers.finished) {
            const auto finished = m_handlers.finished;
            finished(m_progress);
        }
    }
}

bool ModuleRun::run(std::vector<size_t> queue) {
    m_queue = std::move(queue);
    m_next = 0;
    // A retry of 3 failed modules out of 100 counts to 3; the other modules keep their states.
    m_progress = RunProgress{};
    m_progress.total = m_queue.size();
    m_running = true;
    launch();
    return true;
}

void ModuleRun::launch() {
    if (m_launching)
        return; // a module that ended while being started: the loop below goes on
    m_launching = true;
    const std::weak_ptr<bool> alive = m_alive;
    while (!m_progress.stopped && m_next < m_queue.size() &&
           m_progress.inFlight() < m_options.parallel) {
        const size_t index = m_queue[m_next++];
        m_states[index] = State::Running;
        ++m_progress.started;
        if (m_handlers.started) {
            m_handlers.started(index, m_progress);
            if (alive.expired())
                return;
        }
        std::shared_ptr<void> flight = m_launch(index, [this, index, alive](bool failed) {
            if (!alive.expired())
                ended(index, failed);
        });
        if (alive.expired())
            return;
        // One that ended already goes now, outside its own completion.
        if (m_states[index] == State::Running)
            m_flights[index] = std::move(flight);
    }
    m_launching = false;
    if (m_running && m_progress.finished()) {
        m_running = false;
        if (m_handlers.finished) {
            const auto finished = m_handlers.finished;
            finished(m_progress); // may destroy the run
        }
    }
}

void ModuleRun::ended(size_t index, bool failed) {
    // A second call would push ended past started, and inFlight(), an unsigned difference, would
    // wrap to a huge number.
    if (m_states[index] != State::Running)
        return; // each module ends once
    m_states[index] = failed ? State::Failed : State::Done;
    ++m_progress.ended;
    if (failed)
        ++m_progress.failed;
    // The operation calling is the flight: it goes once its completion returns.
    const std::shared_ptr<void> flight = std::move(m_flights[index]);
    const std::weak_ptr<bool> alive = m_alive;
    if (m_handlers.ended) {
        m_handlers.ended(index, m_progress);
        if (alive.expired())
            return;
    }
    launch();
}

} // namespace velqor::ops
