/*
 * Keeps the watched sockets in an array that WSAPoll scans as a whole, with the tags in a second
 * array at the same positions and a map from socket to position. Adding, changing and removing
 * must keep all three in step. Nothing here locks, so no other thread may alter the set during a
 * wait.
 */
#include "ReadinessSet.h"

// clang-format off
#include <winsock2.h>
#include <windows.h>
// clang-format on

#include <cerrno>
#include <unordered_map>
#include <vector>

namespace velqor::net {

namespace {

short EventsOf(short wanted) {
    return static_cast<short>(((wanted & POLL_READABLE) ? POLLRDNORM : 0) |
                              ((wanted & POLL_WRITABLE) ? POLLWRNORM : 0));
}

} // namespace

struct ReadinessSet::State {
    std::vector<WSAPOLLFD> set;
    std::vector<uint64_t> tags;
    std::unordered_map<SocketHandle, size_t> at;
    size_t start = 0; // where the next wait begins to report, so none is left out for long
};

ReadinessSet::ReadinessSet() : m_state(std::make_unique<State>()) {}

ReadinessSet::~ReadinessSet() = default;

bool ReadinessSet::valid() const {
    return true;
}

bool ReadinessSet::add(SocketHandle socket, short wanted, uint64_t tag) {
    State& s = *m_state;
    // emplace leaves an existing entry alone, so a duplicate is refused before either array grows.
    if (!s.at.emplace(socket, s.set.size()).second) {
        SetLastSocketError(EEXIST);
        return false;
    }
    s.set.push_back(WSAPOLLFD{socket, EventsOf(wanted), 0});
    s.tags.push_back(tag);
    return true;
}

bool ReadinessSet::change(SocketHandle socket, short wanted, uint64_t tag) {
    State& s = *m_state;
    const auto it = s.at.find(socket);
    if (it == s.at.end()) {
        SetLastSocketError(ENOENT);
        return false;
    }
    s.set[it->second].events = EventsOf(wanted);
    s.tags[it->second] = tag;
    return true;
}

void ReadinessSet::remove(SocketHandle socket) {
    State& s = *m_state;
    const auto it = s.at.find(socket);
    if (it == s.at.end())
        return;
    // The last entry takes the place of the one removed.
    const size_t index = it->second;
    s.at.erase(it);
    // With sockets A, B, C, removing A moves C to position 0 and corrects its map entry. For the
    // last entry this must be skipped, or the map would get the removed socket back.
    if (index + 1 != s.set.size()) {
        s.set[index] = s.set.back();
        s.tags[index] = s.tags.back();
        s.at[s.set[index].fd] = index;
    }
    s.set.pop_back();
    s.tags.pop_back();
}

int ReadinessSet::wait(std::span<Ready> out, int timeoutMs) {
    State& s = *m_state;
    // WSAPoll refuses an empty array at once, so the time-out is slept through here; otherwise a
    // caller's loop would spin.
    if (s.set.empty()) {
        ::Sleep(timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
        return 0;
    }
    for (WSAPOLLFD& entry : s.set)
        entry.revents = 0;
    const int count = ::WSAPoll(s.set.data(), static_cast<ULONG>(s.set.size()), timeoutMs);
    if (count <= 0)
        return count == SOCKET_ERROR ? -1 : 0;
    int filled = 0;
    const size_t size = s.set.size();
    // Brought back into range, as the set may have shrunk since the last wait. With three sockets
    // and start 2 the order is 2, 0, 1.
    s.start %= size;
    for (size_t n = 0; n < size && static_cast<size_t>(filled) < out.size(); ++n) {
        const size_t i = (s.start + n) % size;
        const short got = s.set[i].revents;
        if (got == 0)
            continue;
        out[static_cast<size_t>(filled++)] =
            Ready{s.tags[i],
                  static_cast<short>(((got & POLLRDNORM) ? POLL_READABLE : 0) |
                                     ((got & POLLWRNORM) ? POLL_WRITABLE : 0) |
                                     ((got & (POLLERR | POLLHUP | POLLNVAL)) ? POLL_FAILED : 0))};
    }
    // When out is smaller than the number of ready sockets, moving the start gives the ones left
    // out their turn in later waits.
    s.start += 1;
    return filled;
}

} // namespace velqor::net
