#pragma once
// A PollLoop on a thread of its own with the real clocks, keeping each
// module's samples in a ring. For the window and velqorctl watch alike.
//
//   owner thread:  start(), stop(), takeNew(), history(), latest(), waitForSamples().
//   poller thread: runs the loop; calls wake() when samples start to wait in
//                  takeNew() (once until they are taken), so a window can post
//                  itself a queued call.
//
// stop() ends at once: every socket is closed, the thread joined; the samples
// taken so far stay readable. The destructor stops. A poller runs once, over
// the targets it was made with: for other modules, or after a stop, make a new one.

#include "PollLoop.h"
#include "SampleRing.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velqor::modbus {

struct PollerOptions {
    PollOptions poll;
    // Samples kept per module.
    size_t ringSamples = DEFAULT_RING_SAMPLES;
    // New samples kept for takeNew() per module before the oldest go (dropped counts them).
    size_t newPerModule = 64;
};

class ReadingPoller {
public:
    using Wake = std::function<void()>;
    struct NewSample {
        size_t module;
        Sample sample;
    };

    ReadingPoller(std::vector<PollTarget> targets, PollerOptions options, Wake wake = {});
    ~ReadingPoller();
    ReadingPoller(const ReadingPoller&) = delete;
    ReadingPoller& operator=(const ReadingPoller&) = delete;

    // False, with the reason in error, when the thread or its wake-up cannot be
    // made, or after stop().
    [[nodiscard]] bool start(std::string* error = nullptr);
    void stop();

    // The samples that ended since the last call, in the order they ended.
    [[nodiscard]] std::vector<NewSample> takeNew();
    // Blocks until samples wait in takeNew() or until passes; true when some wait.
    bool waitForSamples(std::chrono::steady_clock::time_point until);
    // The module's ring, oldest first (a copy).
    [[nodiscard]] std::vector<Sample> history(size_t module) const;
    [[nodiscard]] std::optional<Sample> latest(size_t module) const;
    [[nodiscard]] size_t modules() const;
    [[nodiscard]] PollStats stats() const;
    // New samples that went before they were taken.
    [[nodiscard]] uint64_t dropped() const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

} // namespace velqor::modbus
