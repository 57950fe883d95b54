#include "DatagramReader.h"

#include "ConfigFrame.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <ctime>
#include <netinet/in.h>
#include <sys/socket.h>

namespace velqor::net {

namespace {

// Datagrams one recvmmsg call takes.
constexpr size_t READ_BATCH = 64;

template <typename T> T ControlValue(const cmsghdr* c) {
    T value{};
    std::copy_n(reinterpret_cast<const char*>(CMSG_DATA(c)), sizeof value,
                reinterpret_cast<char*>(&value));
    return value;
}

} // namespace

// The buffers of one recvmmsg call, kept between calls.
struct DatagramReader::Buffers {
    Buffers() {
        for (size_t i = 0; i < READ_BATCH; ++i) {
            iov[i] = iovec{buffers[i].data(), buffers[i].size()};
            msghdr& msg = msgs[i].msg_hdr;
            msg.msg_name = &from[i];
            msg.msg_iov = &iov[i];
            msg.msg_iovlen = 1;
            msg.msg_control = control[i].data();
            reset(i);
        }
    }

    // What the kernel changes in a header it fills in.
    void reset(size_t i) {
        msghdr& msg = msgs[i].msg_hdr;
        msg.msg_namelen = sizeof from[i];
        msg.msg_controllen = control[i].size();
        msg.msg_flags = 0;
        msgs[i].msg_len = 0;
    }

    void take(size_t i, std::vector<StampedDatagram>& out, uint32_t& drops) {
        msghdr& msg = msgs[i].msg_hdr;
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
        const size_t size = msgs[i].msg_len;
        if (size == 0)
            return;
        const bool oversize = (msg.msg_flags & MSG_TRUNC) || size > MAX_DATAGRAM;
        const uint8_t* bytes = buffers[i].data();
        out.push_back(StampedDatagram{
            arrivalNs,
            ReceivedDatagram{std::vector<uint8_t>(bytes, bytes + std::min(size, MAX_DATAGRAM)),
                             Endpoint{ntohl(from[i].sin_addr.s_addr), ntohs(from[i].sin_port)},
                             interfaceIndex, oversize ? size : 0}});
    }

    static constexpr size_t CONTROL_SIZE = CMSG_SPACE(sizeof(timespec)) +
                                           CMSG_SPACE(sizeof(in_pktinfo)) +
                                           CMSG_SPACE(sizeof(uint32_t));
    std::array<std::array<uint8_t, MAX_DATAGRAM>, READ_BATCH> buffers{};
    std::array<sockaddr_in, READ_BATCH> from{};
    std::array<iovec, READ_BATCH> iov{};
    struct alignas(cmsghdr) Control : std::array<char, CONTROL_SIZE> {};
    std::array<Control, READ_BATCH> control{};
    std::array<mmsghdr, READ_BATCH> msgs{};
    size_t written = 0; // headers the last call may have changed
};

DatagramReader::DatagramReader() : m_buffers(std::make_unique<Buffers>()) {}

DatagramReader::~DatagramReader() = default;

// Datagrams waiting on different sockets are handed over in the order the kernel
// received them, so the socket's arrival time travels with each one, and so does
// the interface it came in on (a module heard through two adapters answers twice)
// and the socket's count of datagrams dropped for a full queue.
void DatagramReader::enableArrivalDetails(SocketHandle socket) {
    const int on = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    ::setsockopt(socket, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    ::setsockopt(socket, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
}

size_t DatagramReader::read(SocketHandle socket, size_t limit, std::vector<StampedDatagram>& out,
                            uint32_t& drops) {
    Buffers& b = *m_buffers;
    const size_t count = std::min(limit, READ_BATCH);
    // Most calls take a datagram or two: only the headers the last call
    // wrote to (and the one it stopped at) are set up again, not all 64.
    for (size_t i = 0; i < b.written; ++i)
        b.reset(i);
    b.written = 0;
    int n;
    do
        n = ::recvmmsg(socket, b.msgs.data(), static_cast<unsigned>(count),
                       MSG_DONTWAIT | MSG_TRUNC, nullptr);
    while (n < 0 && errno == EINTR);
    b.written = std::min(count, n > 0 ? static_cast<size_t>(n) + 1 : size_t{1});
    if (n <= 0)
        return 0; // queue empty, or a pending socket error that this read consumed
    for (size_t i = 0; i < static_cast<size_t>(n); ++i)
        b.take(i, out, drops);
    return static_cast<size_t>(n);
}

} // namespace velqor::net
