/*
 * Runs a PollLoop on its own thread and hands its samples to the owner's thread through state
 * under one mutex. The loop gives each finished sample to keep(), which stores it twice: in the
 * module's ring, which history() and latest() copy from, and in one queue shared by all modules,
 * which takeNew() empties. The owner hears of new samples through the wake callback or by blocking
 * in waitForSamples(). stop() signals the loop's wait and joins the thread.
 */
#include "ReadingPoller.h"

#include "WakeSignal.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace velqor::modbus {

struct ReadingPoller::Shared {
    std::vector<PollTarget> targets;
    PollerOptions options;
    Wake wake;
    // Made by start(); raised by stop().
    std::unique_ptr<net::WakeSignal> stop;
    bool stopped = false; // a poller runs once
    std::thread thread;

    // Guards the fields below it. Those above are set up by the owner's thread before the poller
    // thread starts, and stop is reset only after the join.
    mutable std::mutex mutex;
    std::condition_variable arrived;
    std::vector<SampleRing> rings;
    std::deque<NewSample> fresh;
    uint64_t dropped = 0;
    bool told = false; // wake() ran for the samples now waiting
    PollStats stats;

    void run() {
        PollLoop loop(std::move(targets), options.poll,
                      [this](size_t module, const Sample& sample) { keep(module, sample); });
        for (;;) {
            loop.advance();
            {
                std::lock_guard lock(mutex);
                stats = loop.stats();
            }
            // Rounded up, since rounding down would turn 0.4 ms into a wait of 0 and spin until
            // the read is due. A due time already past gives a negative value, which the next line
            // raises to 0.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                loop.nextDue() - std::chrono::steady_clock::now());
            if (!loop.wait(std::max(left, std::chrono::milliseconds(0)), stop->handle()))
                break;
        }
        // The signal ends the loop before the copy above can run again, so the final counts are
        // taken here.
        std::lock_guard lock(mutex);
        stats = loop.stats();
    }

    void keep(size_t module, const Sample& sample) {
        bool tell = false;
        {
            std::lock_guard lock(mutex);
            rings[module].push(sample);
            // The limit is on the whole queue, not on each module: with 64 and three modules it
            // holds 192 samples, and a module polled more often can push out another's.
            if (fresh.size() >= options.newPerModule * rings.size()) {
                fresh.pop_front();
                ++dropped;
            }
            fresh.push_back({module, sample});
            tell = !told;
            told = true;
        }
        arrived.notify_all();
        // Called after the lock is released, so the callback may itself call takeNew(), which
        // locks the same mutex. It runs on the poller thread, so it must not call stop(), which
        // would join that thread from within.
        if (tell && wake)
            wake();
    }
};

ReadingPoller::ReadingPoller(std::vector<PollTarget> targets, PollerOptions options, Wake wake)
    : m_shared(std::make_shared<Shared>()) {
    Shared& s = *m_shared;
    s.options = options;
    s.options.newPerModule = std::max<size_t>(1, options.newPerModule);
    // Sized before the next line moves the targets away. The number of rings stays fixed from here
    // on, so it serves as the bound for module indexes.
    s.rings.assign(targets.size(), SampleRing(options.ringSamples));
    s.targets = std::move(targets);
    s.wake = std::move(wake);
}

ReadingPoller::~ReadingPoller() {
    stop();
}

bool ReadingPoller::start(std::string* error) {
    Shared& s = *m_shared;
    if (s.thread.joinable() || s.stop)
        return true;
    if (s.stopped) {
        // The targets went with the loop that ran: a poller runs once.
        if (error)
            *error = "the poller was stopped; make a new one";
        return false;
    }
    s.stop = std::make_unique<net::WakeSignal>();
    if (!s.stop->valid()) {
        // Read before the reset, as destroying the signal could change the last socket error.
        const int failed = net::LastSocketError();
        s.stop.reset();
        if (error)
            *error = "cannot create the poller's wake-up: " + net::SocketErrorText(failed);
        return false;
    }
    try {
        s.thread = std::thread([&s] { s.run(); });
    } catch (const std::system_error& e) {
        if (error)
            *error = std::string("cannot start the poller's thread: ") + e.what();
        return false;
    }
    return true;
}

void ReadingPoller::stop() {
    Shared& s = *m_shared;
    if (s.thread.joinable()) {
        // The signal has to come before the join, and the join before the reset below, because
        // run() uses the handle until it returns.
        s.stop->signal();
        s.thread.join();
    }
    if (s.stop) {
        s.stop.reset();
        s.stopped = true; // never started again
    }
}

std::vector<ReadingPoller::NewSample> ReadingPoller::takeNew() {
    Shared& s = *m_shared;
    std::lock_guard lock(s.mutex);
    std::vector<NewSample> taken(s.fresh.begin(), s.fresh.end());
    s.fresh.clear();
    // Lets the next sample call wake() again. Cleared under the same lock as the queue, so no
    // sample can slip in between without a call.
    s.told = false;
    return taken;
}

bool ReadingPoller::waitForSamples(std::chrono::steady_clock::time_point until) {
    Shared& s = *m_shared;
    std::unique_lock lock(s.mutex);
    // The predicate returns at once when samples already wait and ignores spurious wake-ups. The
    // samples stay queued for takeNew().
    return s.arrived.wait_until(lock, until, [&] { return !s.fresh.empty(); });
}

std::vector<Sample> ReadingPoller::history(size_t module) const {
    const Shared& s = *m_shared;
    std::lock_guard lock(s.mutex);
    std::vector<Sample> samples;
    if (module >= s.rings.size())
        return samples;
    const SampleRing& ring = s.rings[module];
    samples.reserve(ring.size());
    for (size_t i = 0; i < ring.size(); ++i)
        samples.push_back(ring[i]);
    return samples;
}

std::optional<Sample> ReadingPoller::latest(size_t module) const {
    const Shared& s = *m_shared;
    std::lock_guard lock(s.mutex);
    if (module >= s.rings.size() || s.rings[module].empty())
        return std::nullopt;
    return s.rings[module].latest();
}

size_t ReadingPoller::modules() const {
    const Shared& s = *m_shared;
    std::lock_guard lock(s.mutex);
    return s.rings.size();
}

PollStats ReadingPoller::stats() const {
    const Shared& s = *m_shared;
    std::lock_guard lock(s.mutex);
    return s.stats;
}

uint64_t ReadingPoller::dropped() const {
    const Shared& s = *m_shared;
    std::lock_guard lock(s.mutex);
    return s.dropped;
}

} // namespace velqor::modbus
