/*
 * Holds one UDP socket handle and passes it to the platform functions, whose results come back
 * unchanged or as a plain success flag. The handle has one owner at a time, so giving it up, by a
 * move or by close(), leaves NO_SOCKET behind. open() comes first, since the options, bind and
 * traffic act on whatever handle is held.
 */
#include "UdpSocket.h"

#include <utility>

namespace velqor::net {

UdpSocket::~UdpSocket() {
    close();
}

UdpSocket::UdpSocket(UdpSocket&& other) noexcept : m_fd(std::exchange(other.m_fd, NO_SOCKET)) {}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
    // Without this test, moving an object onto itself would close its socket and leave it with
    // NO_SOCKET.
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, NO_SOCKET);
    }
    return *this;
}

bool UdpSocket::open() {
    close();
    m_fd = OpenSocket(SocketType::Udp);
    return m_fd != NO_SOCKET;
}

void UdpSocket::close() {
    // The member is reset before the handle is closed, so a repeated close(), or the destructor
    // after one, passes on only NO_SOCKET.
    CloseSocket(std::exchange(m_fd, NO_SOCKET));
}

bool UdpSocket::setBroadcast(bool on) {
    return SetSocketOption(m_fd, SocketOption::Broadcast, on);
}

bool UdpSocket::setReuseAddress(bool on) {
    return SetSocketOption(m_fd, SocketOption::ReuseAddress, on);
}

bool UdpSocket::setReceiveBufferSize(int bytes) {
    return SetSocketOption(m_fd, SocketOption::ReceiveBuffer, bytes);
}

std::optional<int> UdpSocket::receiveBufferSize() const {
    return SocketOptionValue(m_fd, SocketOption::ReceiveBuffer);
}

std::optional<uint32_t> UdpSocket::kernelDrops() const {
    return ReceiveQueueDrops(m_fd);
}

bool UdpSocket::forceReceiveBufferSize(int bytes) {
    return SetSocketOption(m_fd, SocketOption::ReceiveBufferForce, bytes);
}

bool UdpSocket::bind(const Endpoint& local) {
    return bindResult(local) == 0;
}

int UdpSocket::bindResult(const Endpoint& local) {
    return BindSocket(m_fd, local);
}

long UdpSocket::sendTo(std::span<const uint8_t> data, const Endpoint& to) {
    return SendDatagram(m_fd, data, to);
}

std::optional<size_t> UdpSocket::receiveFrom(std::span<uint8_t> buffer, Endpoint* from) {
    return ReceiveDatagram(m_fd, buffer, from);
}

std::optional<Endpoint> UdpSocket::localEndpoint() const {
    return LocalEndpoint(m_fd);
}

} // namespace velqor::net
