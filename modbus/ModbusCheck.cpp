#include "ModbusCheck.h"

#include "ReadFrames.h"

#include "ByteReader.h"

#include "Sockets.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <optional>

namespace velqor::modbus {

namespace {

using Clock = std::chrono::steady_clock;
using net::SocketHandle;

// Each check has its own transaction id, so that an answer meant for another
// client or an earlier request cannot pass for ours.
std::atomic<uint16_t> g_transaction{0};

class Socket {
public:
    Socket() : m_fd(net::OpenSocket(net::SocketType::Tcp)) {}
    ~Socket() { net::CloseSocket(m_fd); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    SocketHandle fd() const { return m_fd; }

private:
    SocketHandle m_fd;
};

// Ready means only that poll reported something on the socket, an error or hang-up included; the
// call that follows finds out which.
enum class Wait { Ready, TimedOut, Stopped, Failed };

// Waits for events on fd until the deadline; the stop signal ends it early.
Wait WaitFor(SocketHandle fd, short events, Clock::time_point deadline, SocketHandle stop) {
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return Wait::TimedOut;
        net::PollEntry fds[2] = {{fd, events, 0}, {stop, net::POLL_READABLE, 0}};
        const int n = net::PollSockets(std::span(fds, stop != net::NO_SOCKET ? 2 : 1),
                                       static_cast<int>(left));
        if (n < 0) {
            if (net::LastSocketError() == EINTR)
                continue;
            return Wait::Failed;
        }
        if (stop != net::NO_SOCKET && fds[1].happened != 0)
            return Wait::Stopped;
        if (n > 0 && fds[0].happened != 0)
            return Wait::Ready;
    }
}

CheckResult Result(CheckEnding ending, int error) {
    CheckResult result;
    result.ending = ending;
    result.error = error;
    return result;
}

struct Ended {
    CheckEnding ending;
    int error = 0;
};

std::optional<Ended> Connect(SocketHandle fd, const net::Endpoint& to, Clock::time_point deadline,
                             SocketHandle stopFd) {
    int error = net::StartConnect(fd, to);
    if (error == EINPROGRESS) {
        switch (WaitFor(fd, net::POLL_WRITABLE, deadline, stopFd)) {
        case Wait::Ready:
            error = net::PendingSocketError(fd);
            break;
        case Wait::TimedOut:
            error = ETIMEDOUT;
            break;
        case Wait::Stopped:
            error = ECANCELED;
            break;
        case Wait::Failed:
            error = net::LastSocketError();
            break;
        }
    }
    if (error == 0)
        return std::nullopt;
    return Ended{error == ECONNREFUSED ? CheckEnding::Refused : CheckEnding::ConnectFailed, error};
}

// Reads exactly out.size() bytes before the deadline.
std::optional<Ended> ReadExactly(SocketHandle fd, std::span<uint8_t> out,
                                 Clock::time_point deadline, SocketHandle stopFd) {
    size_t got = 0;
    while (got < out.size()) {
        const long n = net::ReceiveBytes(fd, out.subspan(got));
        if (n > 0) {
            got += static_cast<size_t>(n);
            continue;
        }
        if (n == 0)
            return Ended{CheckEnding::Closed, 0};
        const int error = net::LastSocketError();
        if (error == EINTR)
            continue;
        if (error != EAGAIN && error != EWOULDBLOCK)
            return Ended{CheckEnding::Closed, error};
        switch (WaitFor(fd, net::POLL_READABLE, deadline, stopFd)) {
        case Wait::Ready:
            break;
        case Wait::TimedOut:
            return Ended{CheckEnding::NoAnswer, ETIMEDOUT};
        case Wait::Stopped:
            return Ended{CheckEnding::NoAnswer, ECANCELED};
        case Wait::Failed:
            return Ended{CheckEnding::NoAnswer, net::LastSocketError()};
        }
    }
    return std::nullopt;
}

std::optional<Ended> SendAll(SocketHandle fd, std::span<const uint8_t> bytes,
                             Clock::time_point deadline, SocketHandle stopFd) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const long n = net::SendBytes(fd, bytes.subspan(sent));
        if (n >= 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        const int error = net::LastSocketError();
        if (error == EINTR)
            continue;
        if (error != EAGAIN && error != EWOULDBLOCK)
            return Ended{CheckEnding::Closed, error};
        if (WaitFor(fd, net::POLL_WRITABLE, deadline, stopFd) != Wait::Ready)
            return Ended{CheckEnding::NoAnswer, ETIMEDOUT};
    }
    return std::nullopt;
}

CheckResult Exchange(const CheckRequest& request, SocketHandle stopFd) {
    const auto address = net::ParseIpv4(request.host);
    if (!address)
        return Result(CheckEnding::Invalid, EINVAL);

    Socket socket;
    if (socket.fd() == net::NO_SOCKET)
        return Result(CheckEnding::ConnectFailed, net::LastSocketError());
    const SocketHandle fd = socket.fd();
    if (auto ended = Connect(fd, net::Endpoint{*address, request.port},
                             Clock::now() + request.timeout, stopFd))
        return Result(ended->ending, ended->error);
    // One small request and its answer: nothing to gain from waiting for more.
    (void)net::SetSocketOption(fd, net::SocketOption::NoDelay, 1);

    const uint16_t transaction = ++g_transaction;
    const auto deadline = Clock::now() + request.timeout;
    if (auto ended = SendAll(fd, EncodeReadRequest(transaction, request), deadline, stopFd))
        return Result(ended->ending, ended->error);

    std::array<uint8_t, MAX_ADU_SIZE> adu{};
    const auto header = std::span(adu).first(MBAP_HEADER_SIZE);
    if (auto ended = ReadExactly(fd, header, deadline, stopFd))
        return Result(ended->ending, ended->error);
    const auto size = AduSize(header);
    if (!size) {
        // A length no answer can have: the rest is not worth waiting for.
        ByteReader reader(header);
        const uint16_t got = reader.u16be();
        reader.skip(4);
        CheckResult wrong = Result(CheckEnding::WrongAnswer, 0);
        wrong.wrong = WrongField::Length;
        wrong.gotTransaction = got;
        wrong.gotUnit = reader.u8();
        return wrong;
    }
    if (auto ended =
            ReadExactly(fd, std::span(adu).subspan(MBAP_HEADER_SIZE, *size - MBAP_HEADER_SIZE),
                        deadline, stopFd))
        return Result(ended->ending, ended->error);
    return JudgeAnswer(std::span(adu).first(*size), transaction, request);
}

} // namespace

bool ValidRequest(const CheckRequest& request) {
    return net::ParseIpv4(request.host) && request.count >= 1 && request.count <= MAX_READ_COUNT &&
           uint32_t{request.address} + request.count <= 65536 && request.timeout.count() > 0;
}

CheckResult CheckModbus(const CheckRequest& request, net::SocketHandle stopFd) {
    const auto started = Clock::now();
    CheckResult result =
        ValidRequest(request) ? Exchange(request, stopFd) : Result(CheckEnding::Invalid, EINVAL);
    result.took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
    return result;
}

} // namespace velqor::modbus
