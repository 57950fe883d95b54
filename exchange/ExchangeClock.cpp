/*
 * Hands out one shared clock object, made at the first call, whose time is the steady clock's own.
 */
#include "ExchangeClock.h"

namespace velqor::exchange {

namespace {

class Steady final : public ExchangeClock {
public:
    Clock::time_point now() const override { return Clock::now(); }
};

} // namespace

std::shared_ptr<ExchangeClock> SteadyClock() {
    static const auto clock = std::make_shared<Steady>();
    return clock;
}

} // namespace velqor::exchange
