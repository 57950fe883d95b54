/*
 * Keeps the watched sockets in an epoll instance and translates between the POLL_ flags of the
 * interface and epoll's own. The kernel holds each socket's tag and returns it with the event, so
 * no table is needed here. If the instance could not be made, its descriptor is -1 and every later
 * call on it fails.
 */
#include "ReadinessSet.h"

#include <algorithm>
#include <sys/epoll.h>
#include <unistd.h>

#include <array>

namespace velqor::net {

namespace {

// More ready sockets than this are not lost: the set is level-triggered, so the next wait reports
// them.
constexpr int EVENTS_PER_WAIT = 256;

uint32_t EventsOf(short wanted) {
    // EPOLLRDHUP makes a peer that has finished sending count as readable, so the reader gets to
    // see the end of the stream. Errors and full hang-ups are reported by epoll unasked.
    return ((wanted & POLL_READABLE) ? EPOLLIN | EPOLLRDHUP : 0u) |
           ((wanted & POLL_WRITABLE) ? EPOLLOUT : 0u);
}

short Happened(uint32_t events) {
    return static_cast<short>(((events & (EPOLLIN | EPOLLRDHUP)) ? POLL_READABLE : 0) |
                              ((events & EPOLLOUT) ? POLL_WRITABLE : 0) |
                              ((events & (EPOLLERR | EPOLLHUP)) ? POLL_FAILED : 0));
}

} // namespace

struct ReadinessSet::State {
    int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    std::array<epoll_event, EVENTS_PER_WAIT> events{};

    bool control(int operation, SocketHandle socket, short wanted, uint64_t tag) {
        epoll_event event{};
        event.events = EventsOf(wanted);
        event.data.u64 = tag;
        return ::epoll_ctl(epoll, operation, socket, &event) == 0;
    }
};

ReadinessSet::ReadinessSet() : m_state(std::make_unique<State>()) {}

ReadinessSet::~ReadinessSet() {
    if (m_state->epoll >= 0)
        ::close(m_state->epoll);
}

bool ReadinessSet::valid() const {
    return m_state->epoll >= 0;
}

bool ReadinessSet::add(SocketHandle socket, short wanted, uint64_t tag) {
    return m_state->control(EPOLL_CTL_ADD, socket, wanted, tag);
}

bool ReadinessSet::change(SocketHandle socket, short wanted, uint64_t tag) {
    // MOD replaces both the events and the tag, so the caller must pass the tag again even when
    // only wanted changes.
    return m_state->control(EPOLL_CTL_MOD, socket, wanted, tag);
}

void ReadinessSet::remove(SocketHandle socket) {
    (void)m_state->control(EPOLL_CTL_DEL, socket, 0, 0);
}

int ReadinessSet::wait(std::span<Ready> out, int timeoutMs) {
    State& s = *m_state;
    const int most = static_cast<int>(std::min<size_t>(out.size(), s.events.size()));
    const int count = ::epoll_wait(s.epoll, s.events.data(), most, timeoutMs);
    // On time-out or error count is 0 or -1, so the loop is skipped and the value goes back
    // unchanged.
    for (int i = 0; i < count; ++i) {
        const epoll_event& event = s.events[static_cast<size_t>(i)];
        out[static_cast<size_t>(i)] = Ready{event.data.u64, Happened(event.events)};
    }
    return count;
}

} // namespace velqor::net
