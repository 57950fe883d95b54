#pragma once
// Helpers for socket tests. Every test binary that uses them runs inside its own
// network namespace (NETNS), so addresses and port 1901 are private to it.

#include "HostAddresses.h"
#include "NetErrorSink.h"
#include "ReceivedDatagram.h"
#include "ReceiverThread.h"
#include "UdpSocket.h"

#include "Wait.h"

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace velqor::net {

inline std::string Dotted(uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}
inline void PrintTo(const Endpoint& e, std::ostream* os) {
    *os << Dotted(e.address) << ":" << e.port;
}
inline void PrintTo(const NetFailure& f, std::ostream* os) {
    *os << "step " << static_cast<int>(f.step) << " errno " << f.error << " result " << f.result
        << " at " << Dotted(f.address) << "@" << f.interfaceName;
}
inline void PrintTo(const HostAddress& a, std::ostream* os) {
    *os << Dotted(a.address) << "@" << a.interfaceName << (a.loopback ? " (loopback)" : "");
}

} // namespace velqor::net

namespace velqor::net::test {

using namespace std::chrono_literals;
using velqor::test::WAIT;

inline uint32_t Ipv4(const char* dotted) {
    in_addr a{};
    inet_pton(AF_INET, dotted, &a);
    return ntohl(a.s_addr);
}

inline HostAddress Host(const char* dotted, const char* ifname = "lo") {
    return HostAddress{Ipv4(dotted), ifname, std::string(ifname) == "lo"};
}

// Runs `ip ARGS` in the test's namespace; true on success.
inline bool Ip(const std::string& args) {
    return std::system(("ip " + args + " >/dev/null 2>&1").c_str()) == 0;
}

// The kernel's identity of a socket: unlike the descriptor number it is never
// reused, so an unchanged cookie proves the socket was not reopened.
inline uint64_t SocketCookie(const UdpSocket& s) {
    uint64_t cookie = 0;
    socklen_t len = sizeof cookie;
    if (::getsockopt(s.fd(), SOL_SOCKET, SO_COOKIE, &cookie, &len) != 0)
        return 0;
    return cookie;
}

inline std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

class RecordingSink : public NetErrorSink {
public:
    void report(const NetFailure& failure) override {
        std::lock_guard lock(m_mutex);
        m_reports.push_back(failure);
    }
    std::vector<NetFailure> reports() const {
        std::lock_guard lock(m_mutex);
        return m_reports;
    }
    std::vector<NetStep> steps() const {
        std::vector<NetStep> steps;
        for (const NetFailure& failure : reports())
            steps.push_back(failure.step);
        return steps;
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_reports.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<NetFailure> m_reports;
};

// Collects what a receiver hands over, as the command line's queue would.
class DatagramQueue {
public:
    void push(ReceivedDatagram&& d) {
        std::lock_guard lock(m_mutex);
        m_items.push_back(std::move(d));
        m_changed.notify_all();
    }
    // What a receiver hands over, pushed one by one.
    DatagramBatchHandler handler() {
        return [this](std::vector<ReceivedDatagram>&& batch) {
            for (ReceivedDatagram& d : batch)
                push(std::move(d));
            return true;
        };
    }
    // Waits until at least count datagrams are there; false on time-out.
    bool waitFor(size_t count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, WAIT, [&] { return m_items.size() >= count; });
    }
    std::vector<ReceivedDatagram> items() const {
        std::lock_guard lock(m_mutex);
        return m_items;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<ReceivedDatagram> m_items;
};

struct Datagram {
    std::vector<uint8_t> bytes;
    Endpoint sender;
};

// Waits for one datagram on the socket (up to 65535 bytes).
inline std::optional<Datagram> ReceiveOne(UdpSocket& s) {
    pollfd p{s.fd(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(WAIT).count())) != 1)
        return std::nullopt;
    std::vector<uint8_t> buffer(65536);
    Datagram d;
    const auto n = s.receiveFrom(buffer, &d.sender);
    if (!n)
        return std::nullopt;
    buffer.resize(*n);
    d.bytes = std::move(buffer);
    return d;
}

inline UdpSocket OpenBound(Endpoint local, bool broadcast = true) {
    UdpSocket s;
    if (!s.open() || !s.setReuseAddress(true) || !s.setBroadcast(broadcast) || !s.bind(local))
        s.close();
    return s;
}

// Runs fn while the process can open no further descriptor. The sink is used once
// beforehand (and left empty): the sanitizers' type check of a call needs a
// descriptor the first time it sees a type.
inline void WithoutFreeDescriptors(RecordingSink& sink, const std::function<void()>& fn) {
    static_cast<NetErrorSink&>(sink).report(NetFailure{});
    sink.clear();
    rlimit old{};
    getrlimit(RLIMIT_NOFILE, &old);
    rlimit low = old;
    low.rlim_cur = 64;
    setrlimit(RLIMIT_NOFILE, &low);
    std::vector<int> held;
    for (int fd; (fd = ::dup(0)) >= 0;)
        held.push_back(fd);
    fn();
    for (int fd : held)
        ::close(fd);
    setrlimit(RLIMIT_NOFILE, &old);
}

} // namespace velqor::net::test
