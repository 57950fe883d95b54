#pragma once
// Where the exchange, and every operation run on it, reads the time: the steady
// clock, or one that a test or a fuzzer moves on by hand, so that deadlines
// fall the same way on every run and nothing waits real seconds.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace velqor::exchange {

using Clock = std::chrono::steady_clock;

class ExchangeClock {
public:
    virtual ~ExchangeClock() = default;
    [[nodiscard]] virtual Clock::time_point now() const = 0;
    // Whoever sleeps until a deadline by real time (the window's timer) hears
    // when this clock jumps, to look again. The steady clock never jumps. The
    // number returned forgets the callback.
    virtual uint64_t watchJumps(std::function<void()> jumped) {
        (void)jumped;
        return 0;
    }
    virtual void forgetJumps(uint64_t watch) { (void)watch; }
};

// The steady clock, for every exchange that is given no other.
std::shared_ptr<ExchangeClock> SteadyClock();

} // namespace velqor::exchange
