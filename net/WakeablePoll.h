#pragma once
// Waiting on sockets that another thread can interrupt: a poll over the given
// sockets and a WakeSignal that wake() raises. The receiver thread and the
// simulator's thread both wait this way.

#include "Sockets.h"
#include "WakeSignal.h"

#include <chrono>
#include <span>

namespace velqor::net {

class WakeablePoll {
public:
    // False when the wake-up could not be made; nothing can wake a wait then.
    [[nodiscard]] bool valid() const { return m_wake.valid(); }

    // From any thread: ends the current or the next wait.
    void wake() { m_wake.signal(); }
    // Forgets wakes that came before now.
    void clear() { m_wake.clear(); }

    struct Result {
        bool woken = false;    // wake() was called; the wake is consumed
        bool readable = false; // at least one socket has data (or an error) waiting
    };
    // Waits until a socket is readable, wake() is called or the timeout passes
    // (a negative timeout waits without limit). An interrupted wait returns with
    // nothing set.
    [[nodiscard]] Result wait(std::span<const SocketHandle> sockets,
                              std::chrono::milliseconds timeout = std::chrono::milliseconds(-1));

private:
    WakeSignal m_wake;
};

} // namespace velqor::net
