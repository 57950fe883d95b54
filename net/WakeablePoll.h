#pragma once
// Waiting on sockets that another thread can interrupt: poll() over the given
// descriptors and an eventfd that wake() signals. The receiver thread and the
// simulator's thread both wait this way.

#include <chrono>
#include <span>

namespace velqor::net {

class WakeablePoll {
public:
    WakeablePoll();
    ~WakeablePoll();
    WakeablePoll(const WakeablePoll&) = delete;
    WakeablePoll& operator=(const WakeablePoll&) = delete;

    // False when the eventfd could not be created; nothing can wake a wait then.
    [[nodiscard]] bool valid() const { return m_wakeFd >= 0; }

    // From any thread: ends the current or the next wait.
    void wake();
    // Forgets wakes that came before now.
    void clear();

    struct Result {
        bool woken = false;    // wake() was called; the wake is consumed
        bool readable = false; // at least one descriptor has data (or an error) waiting
    };
    // Waits until a descriptor is readable, wake() is called or the timeout passes
    // (a negative timeout waits without limit). An interrupted wait returns with
    // nothing set.
    [[nodiscard]] Result wait(std::span<const int> fds,
                              std::chrono::milliseconds timeout = std::chrono::milliseconds(-1));

private:
    int m_wakeFd = -1;
};

} // namespace velqor::net
