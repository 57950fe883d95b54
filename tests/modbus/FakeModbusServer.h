/*
 * One background thread polls the stop signal, the listener and the open clients, and it alone
 * touches the client map, so that map has no lock. The test's thread reaches it only through the
 * atomics and the stop signal. Bytes gather in a buffer for each client until a whole request is
 * there, which is counted and then answered from its address and count.
 */
#pragma once
// A Modbus-TCP server on 127.0.0.1 for the poller's tests: many connections at
// once, each read answered with registers counting up from `base` (register n
// holds base + n), unless told to keep quiet or to close every connection.

#include "Sockets.h"
#include "TcpSocket.h"
#include "WakeSignal.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace velqor::modbus::test {

class FakeModbusServer {
public:
    explicit FakeModbusServer(uint16_t base = 100) : m_base(base) {
        (void)m_listener.listen(net::Endpoint{net::LOOPBACK_ADDRESS, 0}, 64);
        // Port 0 lets the system choose; the choice is read back before the thread starts, so
        // port() needs no lock.
        m_port = m_listener.localEndpoint().value_or(net::Endpoint{}).port;
        m_thread = std::thread([this] { serve(); });
    }
    ~FakeModbusServer() {
        // The signal must come before the join, or serve() would never return.
        m_stop.signal();
        m_thread.join();
    }
    uint16_t port() const { return m_port; }
    int accepted() const { return m_accepted; }
    int requests() const { return m_requests; }
    void setSilent(bool silent) { m_silent = silent; }
    // Closes every connection open now, at the next turn of the server's loop.
    void closeAll() { m_closeAll = true; }

private:
    struct Client {
        net::TcpSocket socket;
        std::vector<uint8_t> got;
    };

    void serve() {
        for (;;) {
            // Built anew each turn, as clients come and go. The 20 ms limit bounds how long a
            // closeAll() goes unnoticed while nothing arrives.
            std::vector<net::PollEntry> fds{{m_stop.handle(), net::POLL_READABLE, 0},
                                            {m_listener.fd(), net::POLL_READABLE, 0}};
            for (const auto& [fd, client] : m_clients)
                fds.push_back({fd, net::POLL_READABLE, 0});
            (void)net::PollSockets(fds, 20);
            if (fds[0].happened != 0)
                return;
            if (m_closeAll.exchange(false)) {
                m_clients.clear();
                // The handles in fds are closed now; going on would let receive() make empty
                // clients for them.
                continue;
            }
            if (fds[1].happened != 0) {
                if (auto accepted = m_listener.accept()) {
                    const net::SocketHandle fd = accepted->socket.fd();
                    m_clients[fd] = Client{std::move(accepted->socket), {}};
                    ++m_accepted;
                }
            }
            // Clients start at index 2, after the stop signal and the listener. One accepted in
            // this turn is first polled in the next.
            for (size_t i = 2; i < fds.size(); ++i)
                if (fds[i].happened != 0)
                    receive(fds[i].socket);
        }
    }

    void receive(net::SocketHandle fd) {
        Client& client = m_clients[fd];
        uint8_t byte[64];
        const long n = client.socket.receive(byte);
        if (n <= 0) {
            m_clients.erase(fd);
            return;
        }
        std::vector<uint8_t>& got = client.got;
        got.insert(got.end(), byte, byte + n);
        // A read request is 12 bytes: 7 of header, then function, address and count. Several may
        // arrive together, and a partial one stays for the next call.
        while (got.size() >= 12) {
            ++m_requests;
            if (!m_silent) {
                const uint16_t address = static_cast<uint16_t>(got[8] << 8 | got[9]);
                const uint16_t count = static_cast<uint16_t>(got[10] << 8 | got[11]);
                // For 2 registers the length is 7 (unit, function, byte count, 4 data bytes) and
                // the byte count 4. With base 100 and address 5 they hold 105 and 106.
                std::vector<uint8_t> answer{got[0], got[1], 0,
                                            0,      0,      static_cast<uint8_t>(3 + 2 * count),
                                            got[6], got[7], static_cast<uint8_t>(2 * count)};
                for (uint16_t r = 0; r < count; ++r) {
                    const uint16_t value = static_cast<uint16_t>(m_base + address + r);
                    answer.push_back(static_cast<uint8_t>(value >> 8));
                    answer.push_back(static_cast<uint8_t>(value));
                }
                (void)client.socket.send(answer);
            }
            got.erase(got.begin(), got.begin() + 12);
        }
    }

    uint16_t m_base;
    net::TcpSocket m_listener;
    net::WakeSignal m_stop;
    uint16_t m_port = 0;
    std::thread m_thread;
    std::map<net::SocketHandle, Client> m_clients;
    std::atomic<int> m_accepted{0};
    std::atomic<int> m_requests{0};
    std::atomic<bool> m_silent{false};
    std::atomic<bool> m_closeAll{false};
};

// A port on 127.0.0.1 that nothing listens on.
inline uint16_t ClosedPort() {
    // The port is read while the probe still holds it, and given up on return.
    net::TcpSocket probe;
    (void)probe.listen(net::Endpoint{net::LOOPBACK_ADDRESS, 0}, 1);
    return probe.localEndpoint().value_or(net::Endpoint{}).port;
}

} // namespace velqor::modbus::test
