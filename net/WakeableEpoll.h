#pragma once
// Waiting on a set of sockets that another thread can interrupt, with epoll: the
// set is given once, not at every wait, so a wait costs the same with one socket
// as with eleven, and it names the sockets that have data. The receiver thread
// waits this way.

#include <chrono>
#include <cstddef>
#include <span>
#include <vector>

namespace velqor::net {

class WakeableEpoll {
public:
    WakeableEpoll();
    ~WakeableEpoll();
    WakeableEpoll(const WakeableEpoll&) = delete;
    WakeableEpoll& operator=(const WakeableEpoll&) = delete;

    // False when epoll or the eventfd could not be created.
    [[nodiscard]] bool valid() const { return m_epollFd >= 0 && m_wakeFd >= 0; }

    // From any thread: ends the current or the next wait.
    void wake();

    // Replaces the set waited on. A socket of the set before may have been closed
    // since (its number even reused): it is let go of either way.
    void watch(std::span<const int> fds);

    struct Result {
        bool woken = false; // wake() was called; the wake is consumed
    };
    // Waits until a socket of the set is readable (or has an error), wake() is
    // called or the timeout passes (negative: no limit; zero: only looks). ready
    // lists the positions in the set given to watch() that have something waiting.
    [[nodiscard]] Result wait(std::chrono::milliseconds timeout, std::vector<size_t>& ready);

private:
    int m_epollFd = -1;
    int m_wakeFd = -1;
    std::vector<int> m_watched;
};

} // namespace velqor::net
