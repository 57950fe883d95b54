#include "CheckRunner.h"

#include "WakeSignal.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace velqor::modbus {

struct CheckRunner::Shared {
    Wake wake;
    Checker checker;
    size_t parallel = DEFAULT_PARALLEL_CHECKS;
    // Raised once the runner goes away: every check in progress ends.
    net::WakeSignal stop;

    std::mutex mutex;
    std::condition_variable work;   // queued checks, or stopping
    std::condition_variable result; // a result waits
    struct Job {
        Ticket ticket;
        CheckRequest request;
    };
    std::deque<Job> queued;
    std::deque<std::pair<Ticket, CheckResult>> ended;
    size_t idle = 0;
    bool stopping = false;
    std::vector<std::thread> workers;

    // Owner's thread only.
    std::unordered_map<Ticket, Done> done;
    // Incremented before use, so the first ticket is 1.
    Ticket next = 0;

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            ++idle;
            work.wait(lock, [&] { return stopping || !queued.empty(); });
            --idle;
            if (stopping)
                return;
            Job job = std::move(queued.front());
            queued.pop_front();
            lock.unlock();
            CheckResult checked = checker(job.request, stop.handle());
            lock.lock();
            if (stopping)
                return;
            const bool first = ended.empty();
            ended.emplace_back(job.ticket, std::move(checked));
            result.notify_all();
            if (first && wake) {
                // The owner may take the result as soon as it hears: unlocked.
                lock.unlock();
                wake();
                lock.lock();
            }
        }
    }
};

CheckRunner::CheckRunner(Wake wake, size_t parallel, Checker checker)
    : m_shared(std::make_shared<Shared>()) {
    m_shared->wake = std::move(wake);
    m_shared->checker = checker ? std::move(checker) : Checker(CheckModbus);
    m_shared->parallel = parallel == 0 ? 1 : parallel;
}

CheckRunner::~CheckRunner() {
    Shared& shared = *m_shared;
    {
        std::lock_guard lock(shared.mutex);
        shared.stopping = true;
        shared.queued.clear();
    }
    shared.work.notify_all();
    shared.stop.signal();
    for (std::thread& worker : shared.workers)
        worker.join();
}

CheckRunner::Ticket CheckRunner::start(const CheckRequest& request, Done done) {
    Shared& shared = *m_shared;
    const Ticket ticket = ++shared.next;
    shared.done.emplace(ticket, std::move(done));
    {
        std::lock_guard lock(shared.mutex);
        shared.queued.push_back({ticket, request});
        // A worker more only when none waits for work, up to the bound.
        if (shared.idle < shared.queued.size() && shared.workers.size() < shared.parallel)
            shared.workers.emplace_back([&shared] { shared.run(); });
    }
    shared.work.notify_one();
    return ticket;
}

void CheckRunner::cancel(Ticket ticket) {
    Shared& shared = *m_shared;
    if (shared.done.erase(ticket) == 0)
        return;
    std::lock_guard lock(shared.mutex);
    std::erase_if(shared.queued, [&](const Shared::Job& job) { return job.ticket == ticket; });
}

size_t CheckRunner::deliver() {
    Shared& shared = *m_shared;
    std::deque<std::pair<Ticket, CheckResult>> ended;
    {
        std::lock_guard lock(shared.mutex);
        // Swapping the results out lets completions run without the mutex, which start() and
        // cancel() take themselves.
        ended.swap(shared.ended);
    }
    size_t ran = 0;
    for (auto& [ticket, result] : ended) {
        const auto it = shared.done.find(ticket);
        if (it == shared.done.end())
            continue; // cancelled while it ran
        // Moved out and erased before the call, because a completion that starts a check may
        // rehash the map and invalidate the iterator.
        const Done done = std::move(it->second);
        shared.done.erase(it);
        ++ran;
        if (done)
            done(result);
    }
    return ran;
}

bool CheckRunner::waitForResults(std::chrono::steady_clock::time_point until) {
    Shared& shared = *m_shared;
    std::unique_lock lock(shared.mutex);
    return shared.result.wait_until(lock, until, [&] { return !shared.ended.empty(); });
}

size_t CheckRunner::pending() const {
    return m_shared->done.size();
}

} // namespace velqor::modbus
