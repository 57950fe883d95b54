#include "ReceiverThread.h"

#include "ConfigFrame.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <netinet/in.h>
#include <sys/socket.h>
#include <system_error>

namespace velqor::net {

namespace {

// Bounds what one wake-up holds before handing it over; poll reports the rest at once.
constexpr size_t MAX_DATAGRAMS_PER_WAKE = 4096;

struct Stamped {
    int64_t arrivalNs; // kernel receive time; 0 when the kernel gave none
    ReceivedDatagram datagram;
};

// Datagrams waiting on different sockets are handed over in the order the kernel
// received them, so the socket's arrival time travels with each one, and so does
// the interface it came in on (a module heard through two adapters answers twice).
void EnableArrivalDetails(int fd) {
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
}

// Reads what is queued on fd, until it is empty or the budget is spent.
void Drain(int fd, std::vector<Stamped>& batch, size_t& budget) {
    std::array<uint8_t, MAX_DATAGRAM> buffer;
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(timespec)) + CMSG_SPACE(sizeof(in_pktinfo))>
        control;
    while (budget > 0) {
        --budget;
        sockaddr_in from{};
        iovec iov{buffer.data(), buffer.size()};
        msghdr msg{};
        msg.msg_name = &from;
        msg.msg_namelen = sizeof from;
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control.data();
        msg.msg_controllen = control.size();
        // MSG_TRUNC returns the real size, so an oversize datagram is seen as such
        // and dropped rather than handed over cut short.
        const ssize_t n = ::recvmsg(fd, &msg, MSG_DONTWAIT | MSG_TRUNC);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return; // queue empty, or a pending socket error that this read consumed
        }
        if (n == 0 || static_cast<size_t>(n) > MAX_DATAGRAM)
            continue;

        int64_t arrivalNs = 0;
        int interfaceIndex = 0;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                timespec ts{};
                std::copy_n(reinterpret_cast<const char*>(CMSG_DATA(c)), sizeof ts,
                            reinterpret_cast<char*>(&ts));
                arrivalNs = int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
            } else if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                in_pktinfo info{};
                std::copy_n(reinterpret_cast<const char*>(CMSG_DATA(c)), sizeof info,
                            reinterpret_cast<char*>(&info));
                interfaceIndex = info.ipi_ifindex;
            }
        }
        batch.push_back(Stamped{
            arrivalNs, ReceivedDatagram{std::vector<uint8_t>(buffer.begin(), buffer.begin() + n),
                                        Endpoint{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)},
                                        interfaceIndex}});
    }
}

} // namespace

ReceiverThread::~ReceiverThread() {
    stop();
}

bool ReceiverThread::start(DatagramBatchHandler onBatch) {
    if (m_thread.joinable() || m_stopRequested || !m_poll.valid())
        return false;
    m_onBatch = std::move(onBatch);
    try {
        m_thread = std::thread(&ReceiverThread::run, this);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void ReceiverThread::watch(std::vector<int> fds) {
    std::unique_lock lock(m_mutex);
    m_requested = std::move(fds);
    const uint64_t generation = ++m_requestedGeneration;
    if (!m_thread.joinable() || m_thread.get_id() == std::this_thread::get_id())
        return;
    m_poll.wake();
    m_adopted.wait(lock, [&] { return m_adoptedGeneration >= generation || m_finished; });
}

void ReceiverThread::stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopRequested = true;
    }
    if (!m_thread.joinable())
        return;
    m_poll.wake();
    m_thread.join();
}

void ReceiverThread::run() {
    std::vector<int> fds;
    std::vector<Stamped> batch;
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopRequested)
                break;
            if (m_adoptedGeneration != m_requestedGeneration) {
                fds = m_requested;
                m_adoptedGeneration = m_requestedGeneration;
                m_adopted.notify_all();
                std::for_each(fds.begin(), fds.end(), EnableArrivalDetails);
            }
        }

        if (!m_poll.wait(fds).readable)
            continue; // woken to stop or to take a new set, or interrupted
        // Every socket is read until a whole pass finds nothing new: a datagram that
        // lands on one socket while another is being read still joins this batch, so
        // sorting by arrival time puts it in its place.
        batch.clear();
        size_t budget = MAX_DATAGRAMS_PER_WAKE;
        for (size_t before = SIZE_MAX; batch.size() != before && budget > 0;) {
            before = batch.size();
            for (int fd : fds)
                Drain(fd, batch, budget);
        }
        std::stable_sort(batch.begin(), batch.end(), [](const Stamped& a, const Stamped& b) {
            return a.arrivalNs < b.arrivalNs;
        });
        if (batch.empty())
            continue;
        std::vector<ReceivedDatagram> handed;
        handed.reserve(batch.size());
        for (Stamped& s : batch)
            handed.push_back(std::move(s.datagram));
        m_onBatch(std::move(handed));
    }
    std::lock_guard lock(m_mutex);
    m_finished = true;
    m_adopted.notify_all();
}

} // namespace velqor::net
