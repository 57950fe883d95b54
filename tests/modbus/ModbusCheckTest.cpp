// The check over a real loopback connection against a raw MBAP fake server,
// for what a well-behaved server never does (another function, silence, a
// close without answer), and the runner that runs many checks.

#include "ModbusCheck.h"
#include "CheckRunner.h"

#include "Sockets.h"
#include "TcpSocket.h"
#include "WakeSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velqor::modbus {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// Takes one connection at a time on 127.0.0.1 and answers each request with
// what answer() makes of it; empty: silence until the connection closes.
// keepOpen false closes the connection after reading the request.
class FakeServer {
public:
    using Answer = std::function<Bytes(const Bytes& request)>;
    explicit FakeServer(Answer answer, bool keepOpen = true)
        : m_answer(std::move(answer)), m_keepOpen(keepOpen) {
        // Port 0 lets the system choose a free port, so that servers of several tests do not
        // collide.
        EXPECT_TRUE(m_listener.listen(net::Endpoint{net::LOOPBACK_ADDRESS, 0}, 8));
        m_port = m_listener.localEndpoint().value_or(net::Endpoint{}).port;
        m_thread = std::thread([this] { serve(); });
    }
    // The join also ends the use of whatever answer() captured by reference, so a test must
    // declare those objects before its server.
    ~FakeServer() {
        m_stop.signal();
        m_thread.join();
    }
    uint16_t port() const { return m_port; }

private:
    // Until the socket is readable; false once the server is told to stop.
    bool waitFor(net::SocketHandle socket) {
        // The wait has no time limit of its own; the stop signal is in the set so that the
        // destructor can always end it. When both are ready, the stop wins.
        net::PollEntry fds[2] = {{socket, net::POLL_READABLE, 0},
                                 {m_stop.handle(), net::POLL_READABLE, 0}};
        while (net::PollSockets(fds, -1) < 0) {
        }
        return fds[1].happened == 0;
    }

    // Bytes read, 0 when the peer closed, -1 when the server stops.
    long receive(const net::TcpSocket& socket, std::span<uint8_t> into) {
        // Reads first and waits only when nothing is there yet. Any other error counts as a close,
        // so that serve() just moves on to the next connection.
        for (;;) {
            const long n = socket.receive(into);
            if (n >= 0)
                return n;
            const int error = net::LastSocketError();
            if (error != EAGAIN && error != EWOULDBLOCK)
                return 0;
            if (!waitFor(socket.fd()))
                return -1;
        }
    }

    void serve() {
        while (waitFor(m_listener.fd())) {
            auto accepted = m_listener.accept();
            if (!accepted)
                continue;
            const net::TcpSocket& client = accepted->socket;
            // The size of a read request: a 7-byte header and a 5-byte PDU. Bytes that never came
            // stay zero, so answer() can index all 12.
            Bytes request(12);
            size_t got = 0;
            while (got < request.size()) {
                const long n = receive(client, std::span(request).subspan(got));
                if (n < 0)
                    return;
                if (n == 0)
                    break;
                got += static_cast<size_t>(n);
            }
            // Without keepOpen, answer() is not called and the connection closes as accepted goes
            // out of scope.
            if (m_keepOpen) {
                const Bytes answer = m_answer(request);
                if (!answer.empty()) {
                    EXPECT_EQ(client.send(answer), static_cast<long>(answer.size()));
                }
                // Until the client has gone: silence stays silence.
                uint8_t byte[1];
                // Further bytes are read and dropped, so a connection gets at most one answer. The
                // next client is accepted only after this one has closed.
                for (long n; (n = receive(client, byte)) > 0;) {
                }
            }
        }
    }

    Answer m_answer;
    bool m_keepOpen;
    net::TcpSocket m_listener;
    net::WakeSignal m_stop;
    uint16_t m_port = 0;
    std::thread m_thread;
};

// Unit 5 is what the answers in these tests send back, except where a wrong unit is the point.
CheckRequest At(uint16_t port, std::chrono::milliseconds timeout = 2000ms) {
    CheckRequest request;
    request.host = "127.0.0.1";
    request.port = port;
    request.unit = 5;
    request.timeout = timeout;
    return request;
}

// The request's transaction id and unit id, with this PDU.
Bytes Reply(const Bytes& request, uint8_t unit, const Bytes& pdu) {
    // For the PDU 3, 2, 0, 42 the length byte is 5 (the unit id and 4 bytes) and the whole frame
    // has 11 bytes. The length's high byte is fixed at 0, so a PDU may have at most 254 bytes.
    Bytes adu;
    adu.reserve(7 + pdu.size());
    for (const uint8_t byte : {request[0], request[1], uint8_t{0}, uint8_t{0}, uint8_t{0},
                               static_cast<uint8_t>(pdu.size() + 1), unit})
        adu.push_back(byte);
    for (const uint8_t byte : pdu)
        adu.push_back(byte);
    return adu;
}

// Each case gets a server of its own, and both the ending and the time taken are checked, so that
// a right ending reached by merely waiting does not pass.
TEST(ModbusCheckTest, EachWayAServerAnswersEndsTheCheckAsItHappened) {
    struct Case {
        const char* what;
        FakeServer::Answer answer;
        bool keepOpen;
        CheckEnding ending;
    };
    const std::vector<Case> cases = {
        {"values",
         [](const Bytes& r) {
             // Function 3, 2 data bytes, then one register: 0 and 42 make the value 42.
             return Reply(r, 5, {3, 2, 0, 42});
         },
         true, CheckEnding::Answers},
        {"exception",
         [](const Bytes& r) {
             // An exception answers with the function's high bit set, 3 becoming 0x83, followed by
             // the exception code.
             return Reply(r, 5, {0x83, 2});
         },
         true, CheckEnding::Exception},
        {"another unit id",
         [](const Bytes& r) {
             return Reply(r, 6, {3, 2, 0, 42});
         },
         true, CheckEnding::WrongAnswer},
        {"another function",
         [](const Bytes& r) {
             return Reply(r, 5, {4, 2, 0, 42});
         },
         true, CheckEnding::WrongAnswer},
        {"half an answer",
         [](const Bytes& r) {
             // The header still announces all the bytes but the last never comes, so the check has
             // to wait until its time-out.
             Bytes whole = Reply(r, 5, {3, 2, 0, 42});
             whole.pop_back();
             return whole;
         },
         true, CheckEnding::NoAnswer},
        {"silence", [](const Bytes&) { return Bytes(); }, true, CheckEnding::NoAnswer},
        {"closed unanswered", [](const Bytes&) { return Bytes(); }, false, CheckEnding::Closed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServer server(c.answer, c.keepOpen);
        const auto timeout = 300ms;
        const CheckResult result = CheckModbus(At(server.port(), timeout));
        EXPECT_EQ(result.ending, c.ending);
        if (c.ending == CheckEnding::Answers) {
            EXPECT_EQ(result.values, std::vector<uint16_t>{42});
        }
        if (c.ending == CheckEnding::NoAnswer) {
            // The whole time-out was waited, and not much more.
            EXPECT_GE(result.took, timeout);
            EXPECT_LT(result.took, timeout + 1s);
        } else {
            // These endings come from what the server did, so they must not use up the time-out.
            EXPECT_LT(result.took, timeout);
        }
    }
}

TEST(ModbusCheckTest, NothingListeningIsRefusedWithItsErrno) {
    uint16_t port = 0;
    {
        // The inner scope ends the server before the check, leaving a port that was free a moment
        // ago and that nothing listens on.
        FakeServer gone([](const Bytes&) { return Bytes(); });
        port = gone.port();
    }
    const CheckResult result = CheckModbus(At(port));
    EXPECT_EQ(result.ending, CheckEnding::Refused);
    EXPECT_EQ(result.error, ECONNREFUSED);
    EXPECT_FALSE(result.answers());
}

TEST(ModbusCheckTest, AnUnreachableAddressIsAConnectFailureWithItsReason) {
    // Only loopback is up in the test's namespace: no route to anywhere else.
    CheckRequest request = At(502, 300ms);
    // An address from a block reserved for documentation, so no real host is meant. The error must
    // come from the missing route, not from the 300 ms running out.
    request.host = "192.0.2.1";
    const CheckResult result = CheckModbus(request);
    EXPECT_EQ(result.ending, CheckEnding::ConnectFailed);
    EXPECT_EQ(result.error, ENETUNREACH);
}

TEST(ModbusCheckTest, EveryCheckHasATransactionIdOfItsOwn) {
    std::vector<uint16_t> seen;
    std::mutex mutex;
    // The answer runs on the server's thread, hence the mutex; seen and mutex are declared first
    // so that they outlive that thread.
    FakeServer server([&](const Bytes& r) {
        std::lock_guard lock(mutex);
        // The transaction id is the first two bytes of the request, high byte first.
        seen.push_back(static_cast<uint16_t>(r[0] << 8 | r[1]));
        return Reply(r, 5, {3, 2, 0, 1});
    });
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(CheckModbus(At(server.port())).ending, CheckEnding::Answers);
    std::lock_guard lock(mutex);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(seen[1], seen[2]);
}

TEST(CheckRunnerTest, RunsNoMoreAtOnceThanItsBoundAndDeliversEachOnTheOwnersThread) {
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    std::atomic<int> wakes{0};
    // The function given here stands in for the real check, so no network is needed and the number
    // running at once can be counted.
    CheckRunner runner([&] { ++wakes; }, 4,
                       [&](const CheckRequest& request, net::SocketHandle) {
                           const int now = ++running;
                           // Raises most to now without losing a higher value. With now 3 and seen
                           // 2, if another thread stores 4 first, the exchange fails, seen becomes
                           // 4 and the loop ends with 4 kept.
                           for (int seen = most;
                                now > seen && !most.compare_exchange_weak(seen, now);) {
                           }
                           // Long enough for checks to overlap, or the bound would never be
                           // reached.
                           std::this_thread::sleep_for(5ms);
                           --running;
                           CheckResult result;
                           result.ending = CheckEnding::Answers;
                           // The address comes back as the value, which tells below which check
                           // each result belongs to.
                           result.values = {request.address};
                           return result;
                       });
    const auto owner = std::this_thread::get_id();
    std::vector<uint16_t> delivered;
    for (uint16_t i = 0; i < 40; ++i) {
        CheckRequest request = At(502);
        request.address = i;
        runner.start(request, [&](const CheckResult& result) {
            // Callbacks run inside deliver(), on the thread that calls it, so delivered needs no
            // lock.
            EXPECT_EQ(std::this_thread::get_id(), owner);
            delivered.push_back(result.values.at(0));
        });
    }
    // A limit, so that a lost result fails the test instead of hanging it.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (runner.pending() > 0 && std::chrono::steady_clock::now() < until) {
        runner.waitForResults(until);
        runner.deliver();
    }
    EXPECT_EQ(delivered.size(), 40u);
    // Checks running side by side may finish in any order; once sorted, a lost or doubled one
    // shows as a gap or a repeat.
    std::sort(delivered.begin(), delivered.end());
    for (uint16_t i = 0; i < delivered.size(); ++i)
        EXPECT_EQ(delivered[i], i);
    // Exactly 4: the bound is kept, and it is also used in full.
    EXPECT_EQ(most.load(), 4);
    EXPECT_GE(wakes.load(), 1);
}

TEST(CheckRunnerTest, ACancelledCheckIsNeverDeliveredAndTheOthersAre) {
    // With a bound of 1 the checks run one after another, so the third is still queued when it is
    // cancelled.
    CheckRunner runner({}, 1, [](const CheckRequest&, net::SocketHandle) {
        std::this_thread::sleep_for(2ms);
        return CheckResult{};
    });
    int first = 0, second = 0, third = 0;
    const auto a = runner.start(At(1), [&](const CheckResult&) { ++first; });
    runner.start(At(2), [&](const CheckResult&) { ++second; });
    const auto c = runner.start(At(3), [&](const CheckResult&) { ++third; });
    runner.cancel(a); // running or about to
    runner.cancel(c); // still queued
    // A cancelled check leaves the count at once, even if it is already running.
    EXPECT_EQ(runner.pending(), 1u);
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (runner.pending() > 0 && std::chrono::steady_clock::now() < until) {
        runner.waitForResults(until);
        runner.deliver();
    }
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(third, 0);
}

TEST(CheckRunnerTest, GoingAwayEndsChecksInProgressAtOnce) {
    // Declared before the runner, so it stays silent and open until the runner has gone. It takes
    // one connection at a time; the other checks wait in the listen queue, unanswered as well.
    FakeServer silent([](const Bytes&) { return Bytes(); });
    int delivered = 0;
    const auto started = std::chrono::steady_clock::now();
    {
        CheckRunner runner;
        for (int i = 0; i < 3; ++i)
            runner.start(At(silent.port(), 10s), [&](const CheckResult&) { ++delivered; });
        std::this_thread::sleep_for(50ms); // connected and waiting
    }
    // Far below the 10 s time-out, so the runner's end must have cut the checks short rather than
    // waited for them.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    // deliver() is never called here, so a callback could only have come from the runner's
    // destruction.
    EXPECT_EQ(delivered, 0);
}

} // namespace
} // namespace velqor::modbus
