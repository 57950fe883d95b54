#include "WakeableEpoll.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <limits>

namespace velqor::net {

namespace {

// The wake-up's mark in an event; a socket's is its position in the set.
constexpr uint64_t WAKE_MARK = std::numeric_limits<uint64_t>::max();

} // namespace

WakeableEpoll::WakeableEpoll()
    : m_epollFd(::epoll_create1(EPOLL_CLOEXEC)),
      m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!valid())
        return;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = WAKE_MARK;
    if (::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, m_wakeFd, &event) != 0) {
        ::close(m_epollFd);
        m_epollFd = -1;
    }
}

WakeableEpoll::~WakeableEpoll() {
    if (m_epollFd >= 0)
        ::close(m_epollFd);
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void WakeableEpoll::wake() {
    const uint64_t one = 1;
    // A full counter already means "wake up"; nothing else can go wrong here.
    [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
}

void WakeableEpoll::watch(std::span<const int> fds) {
    if (m_epollFd < 0)
        return;
    // A closed socket has left the set by itself; a reused number is not ours yet.
    for (int fd : m_watched)
        (void)::epoll_ctl(m_epollFd, EPOLL_CTL_DEL, fd, nullptr);
    m_watched.assign(fds.begin(), fds.end());
    for (size_t i = 0; i < m_watched.size(); ++i) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = i;
        (void)::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, m_watched[i], &event);
    }
}

WakeableEpoll::Result WakeableEpoll::wait(std::chrono::milliseconds timeout,
                                          std::vector<size_t>& ready) {
    ready.clear();
    Result result;
    if (m_epollFd < 0)
        return result;
    // The receiver's set is the receiving endpoint and at most ten slots.
    std::array<epoll_event, 16> events{};
    const int limit = timeout.count() < 0
                          ? -1
                          : static_cast<int>(std::min<std::chrono::milliseconds::rep>(
                                timeout.count(), std::numeric_limits<int>::max()));
    const int n = ::epoll_wait(m_epollFd, events.data(), static_cast<int>(events.size()), limit);
    for (int i = 0; i < n; ++i) {
        if (events[i].data.u64 == WAKE_MARK) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = ::read(m_wakeFd, &count, sizeof count);
            result.woken = true;
        } else {
            ready.push_back(static_cast<size_t>(events[i].data.u64));
        }
    }
    // In the set's order: the order the sockets are read in stays the same.
    std::sort(ready.begin(), ready.end());
    return result;
}

} // namespace velqor::net
