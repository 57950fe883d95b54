#include "FakeClock.h"

#include <vector>

namespace velqor::test {

uint64_t FakeClock::watchJumps(std::function<void()> jumped) {
    const uint64_t watch = m_nextWatch++;
    m_watchers.emplace(watch, std::move(jumped));
    return watch;
}

void FakeClock::forgetJumps(uint64_t watch) {
    m_watchers.erase(watch);
}

void FakeClock::advance(exchange::Clock::duration by) {
    m_now += by;
    // A watcher may forget itself or another while it runs.
    std::vector<uint64_t> watches;
    for (const auto& [watch, jumped] : m_watchers)
        watches.push_back(watch);
    for (uint64_t watch : watches)
        if (const auto found = m_watchers.find(watch); found != m_watchers.end()) {
            const auto jumped = found->second;
            jumped();
        }
}

} // namespace velqor::test
