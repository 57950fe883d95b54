#pragma once
// A signal that one thread raises and another waits for among its sockets: it
// stays readable from signal() until clear(). Linux: an eventfd. Windows: a UDP
// socket on loopback that sends itself a byte (WSAPoll waits for sockets only).

#include "Sockets.h"

namespace velqor::net {

class WakeSignal {
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // False when it could not be made; nothing can be signalled then.
    [[nodiscard]] bool valid() const { return m_handle != NO_SOCKET; }
    // From any thread.
    void signal();
    // Forgets the signals raised before now.
    void clear();
    // What a poll waits on: readable while signalled.
    SocketHandle handle() const { return m_handle; }

private:
    SocketHandle m_handle = NO_SOCKET;
};

} // namespace velqor::net
