/*
 * Drains the datagrams waiting on a socket without blocking and appends each non-empty one to the
 * caller's list with its sender, interface and size. Each turn polls with a zero timeout, reads
 * into one buffer that the reader keeps for all calls, and copies the bytes out, so one reader
 * must not serve two threads at once. The interface is known only if WSARecvMsg was found and
 * enableArrivalDetails ran on the socket. Stamps stay 0 and the drop count is untouched, so
 * ReceiverThread's stable sort keeps the order of reading.
 */
#include "DatagramReader.h"

#include "ConfigFrame.h"

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mswsock.h>
// clang-format on

#include <algorithm>
#include <array>

namespace velqor::net {

namespace {

// WSARecvMsg is reached through a pointer that Winsock hands out per provider.
LPFN_WSARECVMSG RecvMsgOf(SOCKET socket) {
    static LPFN_WSARECVMSG recvMsg = nullptr;
    if (!recvMsg) {
        GUID id = WSAID_WSARECVMSG;
        // Stored only on success, so a failed look-up is tried again at the next read, which
        // meanwhile uses recvfrom.
        DWORD returned = 0;
        LPFN_WSARECVMSG found = nullptr;
        if (::WSAIoctl(socket, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof id, &found,
                       sizeof found, &returned, nullptr, nullptr) == 0)
            recvMsg = found;
    }
    return recvMsg;
}

// A zero timeout makes this a pure check. An error or hang-up counts too, so that the read that
// follows collects it instead of leaving it pending.
bool Waiting(SOCKET socket) {
    WSAPOLLFD ready{socket, POLLRDNORM, 0};
    return ::WSAPoll(&ready, 1, 0) > 0 && (ready.revents & (POLLRDNORM | POLLERR | POLLHUP));
}

} // namespace

// Room for the largest datagram: Winsock cuts one to the buffer without saying
// its size, and an oversize one is shown with its real size.
struct DatagramReader::Buffers {
    std::array<uint8_t, 65536> bytes{};
    std::array<char, WSA_CMSG_SPACE(sizeof(IN_PKTINFO))> control{};
};

DatagramReader::DatagramReader() : m_buffers(std::make_unique<Buffers>()) {}

DatagramReader::~DatagramReader() = default;

void DatagramReader::enableArrivalDetails(SocketHandle socket) {
    const DWORD on = 1;
    ::setsockopt(socket, IPPROTO_IP, IP_PKTINFO, reinterpret_cast<const char*>(&on), sizeof on);
}

size_t DatagramReader::read(SocketHandle socket, size_t limit, std::vector<StampedDatagram>& out,
                            uint32_t&) {
    Buffers& b = *m_buffers;
    const LPFN_WSARECVMSG recvMsg = RecvMsgOf(socket);
    size_t taken = 0;
    while (taken < limit && Waiting(socket)) {
        sockaddr_in from{};
        WSABUF data{static_cast<ULONG>(b.bytes.size()), reinterpret_cast<char*>(b.bytes.data())};
        // Built anew each turn, because the call overwrites the lengths in it with what it
        // received.
        WSAMSG msg{};
        msg.name = reinterpret_cast<sockaddr*>(&from);
        msg.namelen = sizeof from;
        msg.lpBuffers = &data;
        msg.dwBufferCount = 1;
        msg.Control = WSABUF{static_cast<ULONG>(b.control.size()), b.control.data()};
        DWORD size = 0;
        int interfaceIndex = 0;
        if (recvMsg) {
            if (recvMsg(socket, &msg, &size, nullptr, nullptr) != 0)
                return taken; // a pending error that this read consumed
            for (WSACMSGHDR* c = WSA_CMSG_FIRSTHDR(&msg); c; c = WSA_CMSG_NXTHDR(&msg, c))
                if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                    IN_PKTINFO info{};
                    // The control data lies in a plain char array, so it is copied into a proper
                    // object rather than read through a cast pointer.
                    std::copy_n(reinterpret_cast<const char*>(WSA_CMSG_DATA(c)), sizeof info,
                                reinterpret_cast<char*>(&info));
                    interfaceIndex = static_cast<int>(info.ipi_ifindex);
                }
        } else {
            int length = sizeof from;
            const int n = ::recvfrom(socket, reinterpret_cast<char*>(b.bytes.data()),
                                     static_cast<int>(b.bytes.size()), 0,
                                     reinterpret_cast<sockaddr*>(&from), &length);
            if (n == SOCKET_ERROR)
                return taken;
            size = static_cast<DWORD>(n);
        }
        // An empty datagram counts towards limit though it is not handed on: it did leave the
        // queue, and a result of 0 would tell the caller that nothing was read.
        ++taken;
        if (size == 0)
            continue;
        const size_t length = size;
        // One byte too many gives the first MAX_DATAGRAM bytes and a reported length of
        // MAX_DATAGRAM + 1; one that just fits reports 0.
        out.push_back(StampedDatagram{
            0,
            ReceivedDatagram{std::vector<uint8_t>(b.bytes.data(),
                                                  b.bytes.data() + std::min(length, MAX_DATAGRAM)),
                             Endpoint{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)},
                             interfaceIndex, length > MAX_DATAGRAM ? length : 0}});
    }
    return taken;
}

} // namespace velqor::net
