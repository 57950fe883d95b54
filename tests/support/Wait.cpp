#include "Wait.h"

#include <thread>

namespace velqor::test {

namespace {

using Clock = std::chrono::steady_clock;

// Short, so that a wait ends soon after its event; not zero, so that it does not
// take a core from the code it waits for.
constexpr std::chrono::milliseconds PAUSE{2};

void Turn(const std::function<void()>& step) {
    if (step)
        step();
    std::this_thread::sleep_for(PAUSE);
}

} // namespace

bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout,
             const std::function<void()>& step) {
    const auto end = Clock::now() + timeout;
    while (!pred()) {
        if (Clock::now() >= end)
            return pred();
        Turn(step);
    }
    return true;
}

void Settle(std::chrono::milliseconds time, const std::function<void()>& step) {
    const auto end = Clock::now() + time;
    while (Clock::now() < end)
        Turn(step);
}

} // namespace velqor::test
