#pragma once
// A Modbus-TCP server on 127.0.0.1 for the poller's tests: many connections at
// once, each read answered with registers counting up from `base` (register n
// holds base + n), unless told to keep quiet or to close every connection.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&at), sizeof at);
        ::listen(m_listener, 64);
        socklen_t size = sizeof at;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&at), &size);
        m_port = ntohs(at.sin_port);
        ::pipe2(m_stop, O_CLOEXEC);
        m_thread = std::thread([this] { serve(); });
    }
    ~FakeModbusServer() {
        (void)!::write(m_stop[1], "x", 1);
        m_thread.join();
        for (const auto& [fd, got] : m_clients)
            ::close(fd);
        ::close(m_listener);
        ::close(m_stop[0]);
        ::close(m_stop[1]);
    }
    uint16_t port() const { return m_port; }
    int accepted() const { return m_accepted; }
    int requests() const { return m_requests; }
    void setSilent(bool silent) { m_silent = silent; }
    // Closes every connection open now, at the next turn of the server's loop.
    void closeAll() { m_closeAll = true; }

private:
    void serve() {
        for (;;) {
            std::vector<pollfd> fds{{m_stop[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
            for (const auto& [fd, got] : m_clients)
                fds.push_back({fd, POLLIN, 0});
            ::poll(fds.data(), fds.size(), 20);
            if (fds[0].revents != 0)
                return;
            if (m_closeAll.exchange(false)) {
                for (const auto& [fd, got] : m_clients)
                    ::close(fd);
                m_clients.clear();
                continue;
            }
            if (fds[1].revents != 0) {
                const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    m_clients[fd] = {};
                    ++m_accepted;
                }
            }
            for (size_t i = 2; i < fds.size(); ++i)
                if (fds[i].revents != 0)
                    receive(fds[i].fd);
        }
    }

    void receive(int fd) {
        uint8_t byte[64];
        const ssize_t n = ::recv(fd, byte, sizeof byte, 0);
        if (n <= 0) {
            ::close(fd);
            m_clients.erase(fd);
            return;
        }
        std::vector<uint8_t>& got = m_clients[fd];
        got.insert(got.end(), byte, byte + n);
        while (got.size() >= 12) {
            ++m_requests;
            if (!m_silent) {
                const uint16_t address = static_cast<uint16_t>(got[8] << 8 | got[9]);
                const uint16_t count = static_cast<uint16_t>(got[10] << 8 | got[11]);
                std::vector<uint8_t> answer{got[0], got[1], 0,
                                            0,      0,      static_cast<uint8_t>(3 + 2 * count),
                                            got[6], got[7], static_cast<uint8_t>(2 * count)};
                for (uint16_t r = 0; r < count; ++r) {
                    const uint16_t value = static_cast<uint16_t>(m_base + address + r);
                    answer.push_back(static_cast<uint8_t>(value >> 8));
                    answer.push_back(static_cast<uint8_t>(value));
                }
                (void)::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
            }
            got.erase(got.begin(), got.begin() + 12);
        }
    }

    uint16_t m_base;
    int m_listener = -1;
    int m_stop[2] = {-1, -1};
    uint16_t m_port = 0;
    std::thread m_thread;
    std::map<int, std::vector<uint8_t>> m_clients;
    std::atomic<int> m_accepted{0};
    std::atomic<int> m_requests{0};
    std::atomic<bool> m_silent{false};
    std::atomic<bool> m_closeAll{false};
};

// A port on 127.0.0.1 that nothing listens on.
inline uint16_t ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
    socklen_t size = sizeof at;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size);
    ::close(fd);
    return ntohs(at.sin_port);
}

} // namespace velqor::modbus::test
