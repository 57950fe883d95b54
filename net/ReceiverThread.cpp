#include "ReceiverThread.h"

#include "ConfigFrame.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>

namespace velqor::net {

namespace {

// Bounds what one wake-up holds before handing it over; poll reports the rest at once.
constexpr size_t MAX_DATAGRAMS_PER_WAKE = 4096;
// Datagrams one recvmmsg call takes.
constexpr size_t READ_BATCH = 64;

struct Stamped {
    int64_t arrivalNs; // kernel receive time; 0 when the kernel gave none
    ReceivedDatagram datagram;
};

// Datagrams waiting on different sockets are handed over in the order the kernel
// received them, so the socket's arrival time travels with each one, and so does
// the interface it came in on (a module heard through two adapters answers twice)
// and the socket's count of datagrams dropped for a full queue.
void EnableArrivalDetails(int fd) {
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
}

template <typename T> T ControlValue(const cmsghdr* c) {
    T value{};
    std::copy_n(reinterpret_cast<const char*>(CMSG_DATA(c)), sizeof value,
                reinterpret_cast<char*>(&value));
    return value;
}

// The buffers of one recvmmsg call, kept between calls.
class BatchReader {
public:
    BatchReader() {
        for (size_t i = 0; i < READ_BATCH; ++i) {
            m_iov[i] = iovec{m_buffers[i].data(), m_buffers[i].size()};
            msghdr& msg = m_msgs[i].msg_hdr;
            msg.msg_name = &m_from[i];
            msg.msg_iov = &m_iov[i];
            msg.msg_iovlen = 1;
            msg.msg_control = m_control[i].data();
            reset(i);
        }
    }

    // Reads what fd has queued, at most limit datagrams, without blocking. Good
    // datagrams are appended to out; the socket's drop count (cumulative, as the
    // kernel reports it) raises drops. Returns how many datagrams were taken off
    // the queue, good or not: 0 once it is empty.
    size_t read(int fd, size_t limit, std::vector<Stamped>& out, uint32_t& drops) {
        const size_t count = std::min(limit, READ_BATCH);
        // Most calls take a datagram or two: only the headers the last call
        // wrote to (and the one it stopped at) are set up again, not all 64.
        for (size_t i = 0; i < m_written; ++i)
            reset(i);
        m_written = 0;
        int n;
        do
            n = ::recvmmsg(fd, m_msgs.data(), static_cast<unsigned>(count),
                           MSG_DONTWAIT | MSG_TRUNC, nullptr);
        while (n < 0 && errno == EINTR);
        m_written = std::min(count, n > 0 ? static_cast<size_t>(n) + 1 : size_t{1});
        if (n <= 0)
            return 0; // queue empty, or a pending socket error that this read consumed
        for (size_t i = 0; i < static_cast<size_t>(n); ++i)
            take(i, out, drops);
        return static_cast<size_t>(n);
    }

private:
    // What the kernel changes in a header it fills in.
    void reset(size_t i) {
        msghdr& msg = m_msgs[i].msg_hdr;
        msg.msg_namelen = sizeof m_from[i];
        msg.msg_controllen = m_control[i].size();
        msg.msg_flags = 0;
        m_msgs[i].msg_len = 0;
    }

    void take(size_t i, std::vector<Stamped>& out, uint32_t& drops) {
        msghdr& msg = m_msgs[i].msg_hdr;
        int64_t arrivalNs = 0;
        int interfaceIndex = 0;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                const auto ts = ControlValue<timespec>(c);
                arrivalNs = int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
            } else if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                interfaceIndex = ControlValue<in_pktinfo>(c).ipi_ifindex;
            } else if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL) {
                drops = std::max(drops, ControlValue<uint32_t>(c));
            }
        }
        // With MSG_TRUNC the kernel gives the datagram's real size, so one larger
        // than the buffer is seen as such rather than handed over cut short.
        const size_t size = m_msgs[i].msg_len;
        if (size == 0)
            return;
        const bool oversize = (msg.msg_flags & MSG_TRUNC) || size > MAX_DATAGRAM;
        const uint8_t* bytes = m_buffers[i].data();
        out.push_back(Stamped{
            arrivalNs,
            ReceivedDatagram{std::vector<uint8_t>(bytes, bytes + std::min(size, MAX_DATAGRAM)),
                             Endpoint{ntohl(m_from[i].sin_addr.s_addr), ntohs(m_from[i].sin_port)},
                             interfaceIndex, oversize ? size : 0}});
    }

    static constexpr size_t CONTROL_SIZE = CMSG_SPACE(sizeof(timespec)) +
                                           CMSG_SPACE(sizeof(in_pktinfo)) +
                                           CMSG_SPACE(sizeof(uint32_t));
    std::array<std::array<uint8_t, MAX_DATAGRAM>, READ_BATCH> m_buffers{};
    std::array<sockaddr_in, READ_BATCH> m_from{};
    std::array<iovec, READ_BATCH> m_iov{};
    struct alignas(cmsghdr) Control : std::array<char, CONTROL_SIZE> {};
    std::array<Control, READ_BATCH> m_control{};
    std::array<mmsghdr, READ_BATCH> m_msgs{};
    size_t m_written = 0; // headers the last call may have changed
};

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
    // The set it reads already: no need to wait for it to finish what it reads.
    if (fds == m_requested && m_adoptedGeneration == m_requestedGeneration)
        return;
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
    // Per socket, its drop count as its datagrams last reported it.
    std::map<int, uint32_t> dropsSeen;
    std::vector<Stamped> batch;
    // 64 KiB of buffers: on the heap rather than on the thread's stack.
    auto reader = std::make_unique<BatchReader>();
    bool takerFull = false;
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
                std::erase_if(dropsSeen, [&](const auto& seen) {
                    return std::find(fds.begin(), fds.end(), seen.first) == fds.end();
                });
            }
        }

        if (takerFull) {
            // Whoever takes the datagrams has no room: what arrives waits in the
            // kernel's queue, and overflows there, until resume() (or a stop).
            (void)m_poll.wait({});
            takerFull = false;
            continue;
        }
        // Asleep until a datagram or a wake-up: a burst that outruns the thread
        // waits in the kernel's queue (4 MiB asked for), which counts what it
        // drops, and the next wake-up drains it all.
        if (!m_poll.wait(fds).readable)
            continue; // woken to stop or to take a new set, or interrupted
        // Every socket is read until a whole pass finds nothing new: a datagram that
        // lands on one socket while another is being read still joins this batch, so
        // sorting by arrival time puts it in its place.
        batch.clear();
        size_t budget = MAX_DATAGRAMS_PER_WAKE;
        for (bool more = true; more && budget > 0;) {
            more = false;
            for (int fd : fds) {
                uint32_t& drops = dropsSeen[fd];
                const uint32_t before = drops;
                for (size_t taken;
                     budget > 0 && (taken = reader->read(fd, budget, batch, drops));) {
                    budget -= taken;
                    more = true;
                }
                if (drops > before)
                    m_kernelDrops.fetch_add(drops - before, std::memory_order_relaxed);
            }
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
        takerFull = !m_onBatch(std::move(handed));
    }
    std::lock_guard lock(m_mutex);
    m_finished = true;
    m_adopted.notify_all();
}

} // namespace velqor::net
