#pragma once
// A clock that stands still until a test moves it on: deadlines fall the same
// way on every run, and nothing waits real time. Whoever watches its jumps (the
// window's pump) hears of each move.

#include "ExchangeClock.h"

#include <map>
#include <memory>

namespace velqor::test {

class FakeClock final : public exchange::ExchangeClock {
public:
    exchange::Clock::time_point now() const override { return m_now; }
    uint64_t watchJumps(std::function<void()> jumped) override;
    void forgetJumps(uint64_t watch) override;

    // Moves time on and tells the watchers.
    void advance(exchange::Clock::duration by);

private:
    // Far from the steady clock's zero, so that a time before it still exists.
    exchange::Clock::time_point m_now = exchange::Clock::time_point(std::chrono::hours(24));
    std::map<uint64_t, std::function<void()>> m_watchers;
    uint64_t m_nextWatch = 1;
};

} // namespace velqor::test
