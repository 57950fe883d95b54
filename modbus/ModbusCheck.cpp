/*
 * Performs one Modbus TCP read as a blocking call that can be ended early through a stop
 * descriptor. CheckModbus validates the request and times the whole run; Exchange connects, sends
 * the request, reads the fixed header, learns the frame's size from it, reads the rest and leaves
 * the verdict to JudgeAnswer. The socket is non-blocking, so the waiting happens in WaitFor, which
 * watches the socket, the deadline and the stop descriptor together. The helper steps return
 * nothing on success and otherwise an Ended, which Exchange turns into the result.
 */
#include "ModbusCheck.h"

#include "ReadFrames.h"

#include "ByteReader.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <optional>

namespace velqor::modbus {

namespace {

using Clock = std::chrono::steady_clock;

// Each check has its own transaction id, so that an answer meant for another
// client or an earlier request cannot pass for ours.
std::atomic<uint16_t> g_transaction{0};

class Socket {
public:
    // A failed socket() leaves -1 here, which Exchange has to test before using the descriptor.
    Socket() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {}
    ~Socket() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Ready means only that poll reported something on the socket, an error or hang-up included; the
// call that follows finds out which.
enum class Wait { Ready, TimedOut, Stopped, Failed };

// Waits for events on fd until the deadline; the stop descriptor ends it early.
Wait WaitFor(int fd, short events, Clock::time_point deadline, int stopFd) {
    for (;;) {
        // Worked out anew on each pass, so an interrupted poll does not extend the deadline.
        // Rounding up matters at the end: 0.4 ms left becomes 1, where cutting off would give 0
        // and a timeout too early.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return Wait::TimedOut;
        pollfd fds[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
        const int n = ::poll(fds, stopFd >= 0 ? 2 : 1, static_cast<int>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Wait::Failed;
        }
        // Tested before the socket, so a stop wins when both are ready.
        if (stopFd >= 0 && fds[1].revents != 0)
            return Wait::Stopped;
        if (n > 0 && fds[0].revents != 0)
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

std::optional<Ended> Connect(int fd, const sockaddr_in& to, Clock::time_point deadline,
                             int stopFd) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0)
        return std::nullopt;
    int error = errno;
    if (error == EINPROGRESS) {
        switch (WaitFor(fd, POLLOUT, deadline, stopFd)) {
        case Wait::Ready: {
            socklen_t size = sizeof error;
            // Writable means the attempt is over, not that it succeeded. SO_ERROR holds the
            // outcome, with 0 for a connection that stands.
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                error = errno;
            break;
        }
        case Wait::TimedOut:
            error = ETIMEDOUT;
            break;
        case Wait::Stopped:
            error = ECANCELED;
            break;
        case Wait::Failed:
            error = errno;
            break;
        }
    }
    if (error == 0)
        return std::nullopt;
    // Only an active refusal gets its own ending. A timeout and a stop both end as ConnectFailed
    // and are told apart by ETIMEDOUT and ECANCELED.
    return Ended{error == ECONNREFUSED ? CheckEnding::Refused : CheckEnding::ConnectFailed, error};
}

// Reads exactly out.size() bytes before the deadline.
std::optional<Ended> ReadExactly(int fd, std::span<uint8_t> out, Clock::time_point deadline,
                                 int stopFd) {
    // TCP may deliver the bytes in pieces: for a 7-byte header, 3 may come first and 4 later, and
    // got marks where the next piece goes. Waiting starts only when recv has nothing to give.
    size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = ::recv(fd, out.data() + got, out.size() - got, 0);
        if (n > 0) {
            got += static_cast<size_t>(n);
            continue;
        }
        // For a stream, 0 bytes means the peer closed its side. The loop never asks for 0 bytes,
        // so the two cannot be confused.
        if (n == 0)
            return Ended{CheckEnding::Closed, 0};
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return Ended{CheckEnding::Closed, errno};
        switch (WaitFor(fd, POLLIN, deadline, stopFd)) {
        case Wait::Ready:
            break;
        case Wait::TimedOut:
            return Ended{CheckEnding::NoAnswer, ETIMEDOUT};
        case Wait::Stopped:
            return Ended{CheckEnding::NoAnswer, ECANCELED};
        case Wait::Failed:
            return Ended{CheckEnding::NoAnswer, errno};
        }
    }
    return std::nullopt;
}

std::optional<Ended> SendAll(int fd, std::span<const uint8_t> bytes, Clock::time_point deadline,
                             int stopFd) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // Without MSG_NOSIGNAL, sending to a peer that has closed could raise SIGPIPE and end the
        // whole process instead of returning EPIPE.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n >= 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return Ended{CheckEnding::Closed, errno};
        if (WaitFor(fd, POLLOUT, deadline, stopFd) != Wait::Ready)
            return Ended{CheckEnding::NoAnswer, ETIMEDOUT};
    }
    return std::nullopt;
}

CheckResult Exchange(const CheckRequest& request, int stopFd) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(request.port);
    // Only a numeric IPv4 address is accepted; no name is looked up, which could block beyond the
    // deadline and the stop descriptor.
    if (::inet_pton(AF_INET, request.host.c_str(), &to.sin_addr) != 1)
        return Result(CheckEnding::Invalid, EINVAL);

    Socket socket;
    if (socket.fd() < 0)
        return Result(CheckEnding::ConnectFailed, errno);
    const int fd = socket.fd();
    if (auto ended = Connect(fd, to, Clock::now() + request.timeout, stopFd))
        return Result(ended->ending, ended->error);
    // One small request and its answer: nothing to gain from waiting for more.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

    const uint16_t transaction = ++g_transaction;
    // The exchange gets a deadline of its own, shared by the send and both reads. With a timeout
    // of 2 s, connecting may take 2 s and the rest another 2 s.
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
        // The header is read in order: transaction in bytes 0 and 1, then four bytes for protocol
        // and length, then the unit in byte 6.
        const uint16_t got = reader.u16be();
        reader.skip(4);
        CheckResult wrong = Result(CheckEnding::WrongAnswer, 0);
        wrong.wrong = WrongField::Length;
        wrong.gotTransaction = got;
        wrong.gotUnit = reader.u8();
        return wrong;
    }
    // size counts the whole frame, header included, so an 11-byte answer leaves 4 bytes to read
    // after the 7 already here.
    if (auto ended =
            ReadExactly(fd, std::span(adu).subspan(MBAP_HEADER_SIZE, *size - MBAP_HEADER_SIZE),
                        deadline, stopFd))
        return Result(ended->ending, ended->error);
    return JudgeAnswer(std::span(adu).first(*size), transaction, request);
}

} // namespace

// The last register read has to stay within 65535: address 65535 with count 1 adds up to 65536 and
// passes, with count 2 it is refused. The port is not checked.
bool ValidRequest(const CheckRequest& request) {
    in_addr address{};
    return ::inet_pton(AF_INET, request.host.c_str(), &address) == 1 && request.count >= 1 &&
           request.count <= MAX_READ_COUNT && uint32_t{request.address} + request.count <= 65536 &&
           request.timeout.count() > 0;
}

CheckResult CheckModbus(const CheckRequest& request, int stopFd) {
    const auto started = Clock::now();
    CheckResult result =
        ValidRequest(request) ? Exchange(request, stopFd) : Result(CheckEnding::Invalid, EINVAL);
    // Set for every ending, so took covers connecting as well as the exchange, and is there for
    // failed checks too.
    result.took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
    return result;
}

} // namespace velqor::modbus
