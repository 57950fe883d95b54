#pragma once
// Waiting in tests. A test that waits for something to happen waits for that
// event, up to a limit that only a failing test reaches; a test that checks that
// something does NOT happen watches for a short quiet spell.

#include <chrono>
#include <functional>

namespace velqor::test {

// Long enough for a loaded machine; only ever reached when a test fails.
inline constexpr std::chrono::milliseconds WAIT{5000};
// How long a check that nothing (more) happens watches.
inline constexpr std::chrono::milliseconds QUIET{300};

// Checks pred until it holds or timeout has passed; returns pred(). Between checks
// it runs step (a turn of an event loop, say) and pauses briefly.
bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout = WAIT,
             const std::function<void()>& step = {});

// Runs step (or only pauses) for the whole time: for checks that something does
// NOT happen.
void Settle(std::chrono::milliseconds time = QUIET, const std::function<void()>& step = {});

} // namespace velqor::test
