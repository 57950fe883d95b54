#pragma once
// How the receiver thread takes datagrams off a socket: in batches, each with
// its own bytes, its arrival time and the interface it came in on, and the
// socket's count of datagrams dropped for a full queue, where the platform
// gives them. Linux: recvmmsg with SO_TIMESTAMPNS, IP_PKTINFO and SO_RXQ_OVFL.
// Windows: WSARecvMsg with IP_PKTINFO; no arrival time and no drop count.

#include "ReceivedDatagram.h"
#include "Sockets.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace velqor::net {

struct StampedDatagram {
    int64_t arrivalNs; // the kernel's receive time; 0 when the platform gives none
    ReceivedDatagram datagram;
};

class DatagramReader {
public:
    DatagramReader();
    ~DatagramReader();
    DatagramReader(const DatagramReader&) = delete;
    DatagramReader& operator=(const DatagramReader&) = delete;

    // Asks a socket to give the details above with each datagram.
    static void enableArrivalDetails(SocketHandle socket);

    // Reads what the socket has queued, at most limit datagrams, without
    // blocking. Good datagrams are appended to out; the socket's drop count
    // (cumulative, as the kernel reports it) raises drops. Returns how many
    // datagrams were taken off the queue, good or not: 0 once it is empty.
    size_t read(SocketHandle socket, size_t limit, std::vector<StampedDatagram>& out,
                uint32_t& drops);

private:
    struct Buffers;
    std::unique_ptr<Buffers> m_buffers;
};

} // namespace velqor::net
