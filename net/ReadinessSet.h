#pragma once
// Many sockets waited on at once, each with a tag that says whose it is: the
// readings poller's connections. Linux: epoll. Windows: WSAPoll over the set.

#include "Sockets.h"

#include <cstdint>
#include <memory>
#include <span>

namespace velqor::net {

class ReadinessSet {
public:
    ReadinessSet();
    ~ReadinessSet();
    ReadinessSet(const ReadinessSet&) = delete;
    ReadinessSet& operator=(const ReadinessSet&) = delete;

    // False when the set could not be made; every wait then returns -1.
    [[nodiscard]] bool valid() const;

    // Watches socket for what wanted says (POLL_READABLE, POLL_WRITABLE); a hang-up
    // or an error counts as ready. False with the error set (EEXIST: there already).
    [[nodiscard]] bool add(SocketHandle socket, short wanted, uint64_t tag);
    [[nodiscard]] bool change(SocketHandle socket, short wanted, uint64_t tag);
    // Before the socket is closed.
    void remove(SocketHandle socket);

    struct Ready {
        uint64_t tag = 0;
        short happened = 0;
    };
    // Waits until a socket is ready or timeoutMs pass, and fills out with up to
    // out.size() of the ready ones: their number, 0 on time-out, -1 on error.
    [[nodiscard]] int wait(std::span<Ready> out, int timeoutMs);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace velqor::net
