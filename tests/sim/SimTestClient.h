#pragma once
// The tool's end of the conversation in socket tests: sends requests and collects
// the replies (lead 0x55) that arrive within a time limit.

#include "ConfigFrame.h"
#include "UdpSocket.h"

#include <poll.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

namespace velqor::sim::test {

class SimTestClient {
public:
    // Bound like the tool's receiving endpoint: wildcard, port 1901, shared.
    explicit SimTestClient(net::Endpoint local = {net::ANY_ADDRESS, CONFIG_PORT}) {
        m_ok = m_socket.open() && m_socket.setReuseAddress(true) && m_socket.setBroadcast(true) &&
               m_socket.bind(local);
    }

    bool ok() const { return m_ok; }
    net::Endpoint local() const { return m_socket.localEndpoint().value_or(net::Endpoint{}); }

    bool send(const std::vector<uint8_t>& request,
              net::Endpoint to = {net::LIMITED_BROADCAST, CONFIG_PORT}) {
        return m_socket.sendTo(request, to) == static_cast<long>(request.size());
    }

    // Replies received until count have come or the time is up. Requests (the
    // client's own broadcasts come back to it) are skipped.
    std::vector<std::vector<uint8_t>> replies(size_t count, std::chrono::milliseconds timeout) {
        std::vector<std::vector<uint8_t>> received;
        const auto until = std::chrono::steady_clock::now() + timeout;
        std::array<uint8_t, 4096> buffer{};
        while (received.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd fd{m_socket.fd(), POLLIN, 0};
            if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0)
                continue;
            while (received.size() < count) {
                const auto size = m_socket.receiveFrom(buffer);
                if (!size)
                    break;
                if (*size == 0 || *size > buffer.size() || buffer[0] != LEAD_REPLY)
                    continue;
                received.emplace_back(buffer.begin(), buffer.begin() + *size);
            }
        }
        return received;
    }

private:
    net::UdpSocket m_socket;
    bool m_ok = false;
};

} // namespace velqor::sim::test
