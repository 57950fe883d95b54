/*
 * Sends raw request bytes over one blocking IPv4 socket and cuts the returned stream into answers.
 * ask() frames a PDU, sends it and hands over to receive(), which polls and appends to a buffer
 * until a whole frame stands at its front, then removes and returns it. Bytes beyond that frame
 * stay buffered for the next call, so answers come out in arrival order and are not matched to
 * their requests. connect() has to succeed before anything is sent.
 */
#pragma once
// A Modbus-TCP client for socket tests that sends exactly the bytes it is given
// (any unit id, any function, malformed frames) and shows exactly what comes back.

#include "UdpSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace velqor::sim::test {

// A read PDU: function, address and count, high bytes first.
inline std::vector<uint8_t> ReadPdu(uint8_t function, uint16_t address, uint16_t count) {
    // Function 3, address 0x0102 and count 2 give 03 01 02 00 02.
    return {function, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address),
            static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
}

struct ModbusTestAnswer {
    uint16_t transaction = 0;
    uint8_t unit = 0;
    std::vector<uint8_t> pdu;
};

class ModbusTestClient {
public:
    ModbusTestClient() = default;
    ~ModbusTestClient() { close(); }
    // The destructor closes the descriptor, so a copy would close the same number twice.
    ModbusTestClient(const ModbusTestClient&) = delete;
    ModbusTestClient& operator=(const ModbusTestClient&) = delete;

    // 0 once connected, else the errno (ECONNREFUSED when nothing listens).
    int connect(const net::Endpoint& to) {
        close();
        // Bytes left from an earlier connection would otherwise be read as the start of the first
        // new answer.
        m_received.clear();
        m_closed = false;
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
        if (m_fd < 0)
            return errno;
        const int on = 1;
        (void)::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(to.port);
        sa.sin_addr.s_addr = htonl(to.address);
        if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
            // Saved first, because close() may overwrite errno.
            const int error = errno;
            close();
            return error;
        }
        return 0;
    }

    void close() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    bool sendBytes(const std::vector<uint8_t>& bytes) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would end the test program. A partial send counts as failure.
        return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<long>(bytes.size());
    }

    // Sends a request with the next transaction id and returns the answer that
    // arrives within timeout, or nothing.
    std::optional<ModbusTestAnswer> ask(uint8_t unit, const std::vector<uint8_t>& pdu,
                                        std::chrono::milliseconds timeout) {
        const uint16_t transaction = ++m_transaction;
        // The length field counts the unit id and the PDU: a five-byte read PDU gives 6, in a
        // frame of 12 bytes.
        const auto length = static_cast<uint16_t>(pdu.size() + 1);
        std::vector<uint8_t> adu{
            static_cast<uint8_t>(transaction >> 8), static_cast<uint8_t>(transaction), 0,   0,
            static_cast<uint8_t>(length >> 8),      static_cast<uint8_t>(length),      unit};
        adu.insert(adu.end(), pdu.begin(), pdu.end());
        if (!sendBytes(adu))
            return std::nullopt;
        return receive(timeout);
    }

    // The next whole frame within timeout, or nothing.
    std::optional<ModbusTestAnswer> receive(std::chrono::milliseconds timeout) {
        // The deadline is fixed once, so an answer trickling in cannot stretch the timeout.
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (!frameWaiting()) {
            if (!readSome(until))
                return std::nullopt;
        }
        const size_t size = 6 + static_cast<size_t>((m_received[4] << 8) | m_received[5]);
        ModbusTestAnswer answer;
        answer.transaction = static_cast<uint16_t>((m_received[0] << 8) | m_received[1]);
        answer.unit = m_received[6];
        answer.pdu.assign(m_received.begin() + 7, m_received.begin() + static_cast<long>(size));
        m_received.erase(m_received.begin(), m_received.begin() + static_cast<long>(size));
        return answer;
    }

    // True when the server closes the connection within timeout.
    bool closedByServer(std::chrono::milliseconds timeout) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        // Data that arrives meanwhile is buffered and does not count as closing; a later receive()
        // can still return it.
        while (readSome(until)) {
        }
        return m_closed;
    }

    uint16_t lastTransaction() const { return m_transaction; }

private:
    bool frameWaiting() const {
        if (m_received.size() < 7)
            return false;
        const size_t size = 6 + static_cast<size_t>((m_received[4] << 8) | m_received[5]);
        // A length field of 0 gives 6, which leaves no room for the unit id and never counts as a
        // frame.
        return size >= 7 && m_received.size() >= size;
    }

    // False on time-out or once the connection has ended.
    bool readSome(std::chrono::steady_clock::time_point until) {
        if (m_fd < 0 || m_closed)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd fd{m_fd, POLLIN, 0};
        const int ready = ::poll(&fd, 1, static_cast<int>(left.count()));
        // A signal that interrupts poll() returns true without new bytes, so the caller loops and
        // the time left is worked out again.
        if (ready <= 0)
            return ready < 0 && errno == EINTR;
        uint8_t buffer[512];
        const long size = ::recv(m_fd, buffer, sizeof buffer, 0);
        // 0 is an orderly end and a negative size an error such as a reset; both end the
        // connection.
        if (size <= 0) {
            m_closed = true;
            return false;
        }
        m_received.insert(m_received.end(), buffer, buffer + size);
        return true;
    }

    int m_fd = -1;
    uint16_t m_transaction = 0;
    std::vector<uint8_t> m_received;
    bool m_closed = false;
};

} // namespace velqor::sim::test
