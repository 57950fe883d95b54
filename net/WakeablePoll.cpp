/*
 * Blocks one thread in poll() over the caller's descriptors plus an eventfd, which another thread
 * writes to in order to end the wait. The eventfd's counter holds the wake until it is read, so
 * one sent before wait() begins is not lost. wait() reads the counter back to zero when it reports
 * the wake, and several wakes before that count as one.
 */
#include "WakeablePoll.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace velqor::net {

WakeablePoll::WakeablePoll() : m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeablePoll::~WakeablePoll() {
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void WakeablePoll::wake() {
    const uint64_t one = 1;
    // A full counter already means "wake up"; nothing else can go wrong here.
    [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
}

void WakeablePoll::clear() {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(m_wakeFd, &count, sizeof count);
}

WakeablePoll::Result WakeablePoll::wait(std::span<const int> fds,
                                        std::chrono::milliseconds timeout) {
    std::vector<pollfd> set;
    set.reserve(fds.size() + 1);
    // Slot 0 is the eventfd, so the caller's descriptors start at 1. poll() skips a negative
    // descriptor, so without an eventfd the others are still watched.
    set.push_back(pollfd{m_wakeFd, POLLIN, 0});
    for (int fd : fds)
        set.push_back(pollfd{fd, POLLIN, 0});
    // poll() takes an int: 3,000,000,000 ms is cut to 2,147,483,647, where a plain cast could turn
    // negative and wait without limit.
    const int limit = timeout.count() < 0
                          ? -1
                          : static_cast<int>(std::min<std::chrono::milliseconds::rep>(
                                timeout.count(), std::numeric_limits<int>::max()));
    Result result;
    if (::poll(set.data(), set.size(), limit) <= 0)
        return result; // time-out or EINTR; anything else would recur on the next wait too
    if (set[0].revents & POLLIN) {
        clear();
        result.woken = true;
    }
    // POLLERR and POLLHUP arrive without being asked for, and count as readable too.
    for (size_t i = 1; i < set.size(); ++i)
        if (set[i].revents != 0)
            result.readable = true;
    return result;
}

} // namespace velqor::net
