/*
 * Builds a fresh poll set for each wait, the wake signal first and the caller's sockets after it,
 * and reduces the events to woken and readable. Which socket is ready is not reported.
 */
#include "WakeablePoll.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace velqor::net {

WakeablePoll::Result WakeablePoll::wait(std::span<const SocketHandle> sockets,
                                        std::chrono::milliseconds timeout) {
    std::vector<PollEntry> set;
    set.reserve(sockets.size() + 1);
    set.push_back(PollEntry{m_wake.handle(), POLL_READABLE, 0});
    for (SocketHandle socket : sockets)
        set.push_back(PollEntry{socket, POLL_READABLE, 0});
    // A longer timeout is capped at the largest int, so narrowing cannot turn it negative, which
    // would mean no limit.
    const int limit = timeout.count() < 0
                          ? -1
                          : static_cast<int>(std::min<std::chrono::milliseconds::rep>(
                                timeout.count(), std::numeric_limits<int>::max()));
    Result result;
    if (PollSockets(set, limit) <= 0)
        return result; // time-out or EINTR; anything else would recur on the next wait too
    if (set[0].happened & POLL_READABLE) {
        // Left raised, the signal would end the next wait at once.
        m_wake.clear();
        result.woken = true;
    }
    for (size_t i = 1; i < set.size(); ++i)
        if (set[i].happened != 0)
            result.readable = true;
    return result;
}

} // namespace velqor::net
