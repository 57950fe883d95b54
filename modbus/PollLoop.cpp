/*
 * Moves one small state machine per module through Closed, Queued, Connecting, Idle and Awaiting.
 * advance() expires the old tick's samples, starts the new tick's and opens queued connections;
 * wait() turns socket events into connectEnded() or readable(). A sample then circles through
 * send(), readable() and answered() until its reads are done. Every sample started leaves through
 * end(), which keeps the failure count, closes the connection on a failure and calls the sink. The
 * counters opening and sampling and the queue toOpen must match the modules' phases and flags, so
 * phase changes and counter changes belong together.
 */
#include "PollLoop.h"

#include "ReadFrames.h"

#include "ReadinessSet.h"
#include "Sockets.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <deque>

namespace velqor::modbus {

namespace {

using Steady = std::chrono::steady_clock;
using net::NO_SOCKET;
using net::SocketHandle;
// Module tags are index + 1, which leaves 0 free for the stop signal.
constexpr uint64_t STOP_TAG = 0;
constexpr int EVENTS_PER_WAIT = 256;

} // namespace

// An empty read list is refused because send() takes reads[0] without asking. For the range,
// address 65535 with count 1 gives 65536 and passes; with count 2 it gives 65537 and fails. The
// sum is bounded because answered() appends the values of all reads to one sample without a bounds
// check.
bool ValidTarget(const PollTarget& target) {
    if (!net::ParseIpv4(target.host) || target.reads.empty())
        return false;
    size_t registers = 0;
    for (const PollRead& read : target.reads) {
        if (read.count == 0 || uint32_t{read.address} + read.count > 65536)
            return false;
        registers += read.count;
    }
    return registers <= MAX_SAMPLE_REGISTERS;
}

// With a period of 1000 ms, 1 failure gives 1000, 3 give 4000, and 6 would give 32000 but are cut
// to 30000. The outer max matters for long periods: 60000 ms stays 60000 and is not cut below the
// period. Capping the doublings at 16 keeps the shift and the product within 64 bits.
std::chrono::milliseconds ReconnectDelay(unsigned failures, std::chrono::milliseconds period) {
    const unsigned doublings = std::min(failures == 0 ? 0u : failures - 1, 16u);
    const auto delay = period * (int64_t{1} << doublings);
    return std::max(period, std::min(delay, MAX_RECONNECT_DELAY));
}

struct PollLoop::State {
    enum class Phase {
        Closed,     // no connection
        Queued,     // to be opened, when fewer than openingAtOnce are being opened
        Connecting, // opened, the connect not yet ended
        Idle,       // connected, nothing asked
        Awaiting,   // a read sent, its answer not yet whole
    };
    struct Module {
        PollTarget target;
        bool valid = true;
        net::Endpoint to;
        SocketHandle fd = NO_SOCKET;
        Phase phase = Phase::Closed;
        unsigned failures = 0;
        // Compared with a tick's due time, not with the current time, and looked at only while
        // failures is above 0.
        Steady::time_point retryAt{}; // the connection may be opened again from then
        // Kept with lastError so that samples marked waiting can repeat the failure that caused
        // the pause.
        CheckEnding lastEnding = CheckEnding::NoAnswer;
        int lastError = 0;
        // The sample under way.
        bool sampling = false;
        Sample sample;
        // The tick the sample belongs to, not the moment its work began; both tookUs and retryAt
        // are counted from it.
        Steady::time_point due{};
        size_t read = 0; // the read under way
        uint16_t transaction = 0;
        std::array<uint8_t, MAX_ADU_SIZE> received{};
        size_t got = 0;
    };

    PollOptions options;
    SampleSink sink;
    PollClocks clocks;
    // The clamped time-out; options.timeout keeps the value as given.
    std::chrono::milliseconds timeout{};
    net::ReadinessSet ready;
    std::vector<Module> modules;
    // Indices of the modules in phase Queued, opened in the order they came.
    std::deque<size_t> toOpen;
    // Modules in phase Connecting; openQueued() holds it to openingAtOnce.
    size_t opening = 0;
    // Modules with a sample under way. While it is 0, tickDeadline has no meaning.
    size_t sampling = 0;
    Steady::time_point nextTick;
    Steady::time_point tickDeadline; // of the samples of the last tick
    uint16_t nextTransaction = 0;
    PollStats stats;

    uint64_t tag(size_t index) const { return index + 1; }

    // Undoes whatever the current phase holds: the socket, the place among those being opened, or
    // the entry in toOpen. A caller that has already given one of these back must set the phase to
    // Closed first, or it is given back twice.
    void close(Module& module) {
        if (module.fd != NO_SOCKET) {
            ready.remove(module.fd);
            net::CloseSocket(module.fd);
            module.fd = NO_SOCKET;
            --stats.open;
        }
        if (module.phase == Phase::Connecting)
            --opening;
        if (module.phase == Phase::Queued)
            std::erase(toOpen, static_cast<size_t>(&module - modules.data()));
        module.phase = Phase::Closed;
        module.got = 0;
    }

    // Ends the sample under way; a failure closes the connection and sets when
    // it may be opened again.
    void end(Module& module, CheckEnding ending, int error = 0) {
        const Steady::time_point now = clocks.steady();
        Sample& sample = module.sample;
        sample.ending = ending;
        sample.error = error;
        // Includes time spent in the queue, as it counts from the tick; clamped to fit 32 bits.
        sample.tookUs = static_cast<uint32_t>(std::clamp<int64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(now - module.due).count(), 0,
            UINT32_MAX));
        const bool serverAnswers =
            ending == CheckEnding::Answers || ending == CheckEnding::Exception;
        // An exception counts as success here: the server is alive, so the connection stays open
        // and the back-off starts afresh.
        if (serverAnswers) {
            // A waiting sample only repeats an old failure. Counting it again would lengthen the
            // pause at each tick and close nothing.
            module.failures = 0;
        } else if (ending != CheckEnding::Invalid && !sample.waiting) {
            close(module);
            ++module.failures;
            module.lastEnding = ending;
            module.lastError = error;
            // Counting from the tick makes the pause end exactly on a later tick. After a first
            // failure at tick T with a 1000 ms period, retryAt is T + 1000, and the next tick is
            // just not too early; counted from now, it would be skipped.
            module.retryAt = module.due + ReconnectDelay(module.failures, options.period);
        }
        module.sampling = false;
        --sampling;
        ++stats.samples;
        const size_t index = static_cast<size_t>(&module - modules.data());
        // Comes last, when the module's state and the counters are already settled.
        sink(index, sample);
    }

    void startSample(Module& module, Steady::time_point due,
                     std::chrono::system_clock::time_point wall) {
        if (module.sampling) // cannot happen while the time-out is at most a period
            end(module, CheckEnding::NoAnswer, ETIMEDOUT);
        module.sample = Sample{};
        module.sample.at = wall;
        module.due = due;
        module.read = 0;
        module.sampling = true;
        ++sampling;
        // An invalid target never gets past this point, so its phase stays Closed and no socket is
        // opened for it.
        if (!module.valid)
            return end(module, CheckEnding::Invalid, EINVAL);
        switch (module.phase) {
        case Phase::Idle:
            return send(module);
        case Phase::Closed:
            if (module.failures > 0 && due < module.retryAt) {
                module.sample.waiting = true;
                return end(module, module.lastEnding, module.lastError);
            }
            module.phase = Phase::Queued;
            toOpen.push_back(static_cast<size_t>(&module - modules.data()));
            return;
        case Phase::Queued:
        case Phase::Connecting:
        case Phase::Awaiting:
            return; // goes on; ends by the time-out at the latest
        }
    }

    void openQueued() {
        // A connect that fails or succeeds at once does not raise opening, so the loop goes
        // straight on to the next in the queue.
        while (!toOpen.empty() && opening < options.openingAtOnce) {
            const size_t index = toOpen.front();
            toOpen.pop_front();
            open(modules[index], index);
        }
    }

    void open(Module& module, size_t index) {
        // The module has left toOpen and is not yet counted in opening; as Closed, a failure below
        // makes close() release just the socket.
        module.phase = Phase::Closed;
        const SocketHandle fd = net::OpenSocket(net::SocketType::Tcp);
        if (fd == NO_SOCKET)
            return end(module, CheckEnding::ConnectFailed, net::LastSocketError());
        module.fd = fd;
        ++stats.open;
        ++stats.connects;
        (void)net::SetSocketOption(fd, net::SocketOption::NoDelay, 1);
        if (!ready.add(fd, net::POLL_WRITABLE, tag(index)))
            return end(module, CheckEnding::ConnectFailed, net::LastSocketError());
        const int error = net::StartConnect(fd, module.to);
        if (error == 0)
            return connected(module);
        if (error != EINPROGRESS)
            return end(module,
                       error == ECONNREFUSED ? CheckEnding::Refused : CheckEnding::ConnectFailed,
                       error);
        module.phase = Phase::Connecting;
        ++opening;
        stats.mostOpening = std::max(stats.mostOpening, opening);
    }

    void connected(Module& module) {
        // open() comes here directly when the connect succeeds at once, and then the module was
        // never counted in opening.
        if (module.phase == Phase::Connecting)
            --opening;
        module.phase = Phase::Idle;
        (void)ready.change(module.fd, net::POLL_READABLE,
                           tag(static_cast<size_t>(&module - modules.data())));
        if (module.sampling)
            send(module);
    }

    void send(Module& module) {
        CheckRequest request;
        request.unit = module.target.unit;
        request.function = module.target.reads[module.read].function;
        request.address = module.target.reads[module.read].address;
        request.count = module.target.reads[module.read].count;
        // One counter serves all modules and wraps from 65535 to 0. A new id for each read lets a
        // late answer to an earlier one be told apart.
        module.transaction = ++nextTransaction;
        const auto bytes = EncodeReadRequest(module.transaction, request);
        const long sent = net::SendBytes(module.fd, bytes);
        // A partly sent request is not resumed: the sample fails, and closing the connection drops
        // the fragment with it.
        if (sent != static_cast<long>(bytes.size()))
            return end(module, CheckEnding::Closed, sent < 0 ? net::LastSocketError() : EPIPE);
        module.phase = Phase::Awaiting;
        module.got = 0;
    }

    void connectEnded(Module& module) {
        const int error = net::PendingSocketError(module.fd);
        if (error == 0)
            return connected(module);
        // Given back here, with the phase set to Closed, so that close() does not lower opening a
        // second time.
        --opening;
        module.phase = Phase::Closed;
        if (module.sampling)
            end(module, error == ECONNREFUSED ? CheckEnding::Refused : CheckEnding::ConnectFailed,
                error);
        else
            close(module);
    }

    void readable(Module& module) {
        for (;;) {
            // Asks for the rest of the header first, then for the rest of this answer and no more.
            // An answer with one register is taken as 7 bytes and then 4, so bytes of a following
            // answer never land in the buffer.
            const size_t want =
                module.got < MBAP_HEADER_SIZE
                    ? MBAP_HEADER_SIZE - module.got
                    : AduSize(std::span(module.received).first(MBAP_HEADER_SIZE)).value_or(0) -
                          module.got;
            const long n =
                net::ReceiveBytes(module.fd, std::span(module.received).subspan(module.got, want));
            const int error = n < 0 ? net::LastSocketError() : 0;
            if (n < 0 && error == EINTR)
                continue;
            // Nothing more for now; got keeps the partial answer until the next event.
            if (n < 0 && (error == EAGAIN || error == EWOULDBLOCK))
                return;
            if (n <= 0) {
                // n is 0 when the server closed in good order, and error is then 0 as well.
                if (module.sampling)
                    return end(module, CheckEnding::Closed, error);
                // No sample is under way, so the sink hears nothing, but the failure counts: if
                // the next tick's connect fails too, failures is 2 and the pause two periods.
                ++module.failures;
                module.lastEnding = CheckEnding::Closed;
                module.lastError = error;
                module.retryAt = clocks.steady(); // opened again at the next tick
                return close(module);
            }
            if (module.phase != Phase::Awaiting) {
                // Bytes nobody asked for: the stream is out of step.
                if (module.sampling)
                    return end(module, CheckEnding::WrongAnswer);
                // No failure is counted, so the next tick opens a new connection without a pause.
                return close(module);
            }
            module.got += static_cast<size_t>(n);
            // Hit exactly once per answer, since no receive crosses the end of the header. The
            // length must be checked here, before it sizes the next receive.
            if (module.got == MBAP_HEADER_SIZE) {
                if (!AduSize(std::span(module.received).first(MBAP_HEADER_SIZE))) {
                    module.sample.wrong = WrongField::Length;
                    return end(module, CheckEnding::WrongAnswer);
                }
            }
            const auto whole = AduSize(std::span(module.received).first(MBAP_HEADER_SIZE));
            // The first test must stay first: with an incomplete header, whole may be empty or
            // made from old bytes.
            if (module.got < MBAP_HEADER_SIZE || module.got < *whole)
                continue;
            answered(module, std::span(module.received).first(*whole));
            // Ending the sample or a failed send of the next read may have closed the connection
            // inside answered().
            if (module.fd == NO_SOCKET)
                return;
        }
    }

    void answered(Module& module, std::span<const uint8_t> adu) {
        const PollRead& read = module.target.reads[module.read];
        CheckRequest request;
        request.unit = module.target.unit;
        request.function = read.function;
        request.address = read.address;
        request.count = read.count;
        const CheckResult result = JudgeAnswer(adu, module.transaction, request);
        // Reset before the outcome is handled, because send() and end() both start from a
        // connection with nothing outstanding.
        module.got = 0;
        module.phase = Phase::Idle;
        Sample& sample = module.sample;
        // The remaining reads of this sample are not sent.
        if (result.ending == CheckEnding::Exception) {
            sample.exception = result.exception;
            return end(module, CheckEnding::Exception);
        }
        if (result.ending != CheckEnding::Answers) {
            sample.wrong = result.wrong;
            return end(module, CheckEnding::WrongAnswer);
        }
        // Values are appended in the order of the reads, without gaps; DecodeReading() relies on
        // this to find each quantity.
        for (const uint16_t value : result.values)
            sample.registers[sample.registerCount++] = value;
        // The next read goes out only after the previous answer, so a connection has one request
        // outstanding at most.
        if (++module.read < module.target.reads.size())
            return send(module);
        end(module, CheckEnding::Answers);
    }

    void expire(Steady::time_point now) {
        if (sampling == 0 || now < tickDeadline)
            return;
        for (Module& module : modules) {
            if (!module.sampling)
                continue;
            // Without a connection the time-out is a failed connect; with one, it is a missing
            // answer.
            if (module.phase == Phase::Queued || module.phase == Phase::Connecting)
                end(module, CheckEnding::ConnectFailed, ETIMEDOUT);
            else
                end(module, CheckEnding::NoAnswer, ETIMEDOUT);
        }
    }
};

PollLoop::PollLoop(std::vector<PollTarget> targets, PollOptions options, SampleSink sink,
                   PollClocks clocks)
    : m_state(std::make_unique<State>()) {
    State& s = *m_state;
    // The period is clamped first because it bounds the time-out: a period of 100 ms becomes 200,
    // and a time-out of 2000 ms then becomes 200 too.
    options.period = std::clamp(options.period, MIN_POLL_PERIOD, MAX_POLL_PERIOD);
    // With 0, openQueued() would never open a connection.
    options.openingAtOnce = std::max<size_t>(1, options.openingAtOnce);
    s.options = options;
    s.timeout = std::clamp(options.timeout, std::chrono::milliseconds(1), options.period);
    s.sink = std::move(sink);
    s.clocks = std::move(clocks);
    s.modules.resize(targets.size());
    for (size_t i = 0; i < targets.size(); ++i) {
        State::Module& module = s.modules[i];
        module.target = std::move(targets[i]);
        module.valid = ValidTarget(module.target);
        module.to =
            net::Endpoint{net::ParseIpv4(module.target.host).value_or(0), module.target.port};
    }
    s.nextTick = s.clocks.steady();
}

// Samples under way are dropped without a call to the sink.
PollLoop::~PollLoop() {
    for (State::Module& module : m_state->modules)
        net::CloseSocket(module.fd);
}

void PollLoop::advance() {
    State& s = *m_state;
    const auto now = s.clocks.steady();
    // Must come before the tick, which overwrites tickDeadline. As the time-out is at most a
    // period, a due tick means that the old samples are past their deadline and end here.
    s.expire(now);
    if (now >= s.nextTick) {
        // A loop that comes late starts only the latest tick: the others are gone.
        const auto behind = (now - s.nextTick) / s.options.period;
        // With a 1000 ms period, nextTick at 5000 and now at 7300, behind is 2: two ticks are
        // counted as late, the one at 7000 starts and nextTick becomes 8000.
        s.stats.lateTicks += static_cast<uint64_t>(behind);
        const auto tick = s.nextTick + behind * s.options.period;
        s.nextTick = tick + s.options.period;
        s.tickDeadline = tick + s.timeout;
        // The wall time of the tick itself: the 300 ms of lateness in that example are taken off
        // again.
        const auto wall =
            s.clocks.wall() -
            std::chrono::duration_cast<std::chrono::system_clock::duration>(now - tick);
        for (State::Module& module : s.modules)
            s.startSample(module, tick, wall);
    }
    s.openQueued();
}

bool PollLoop::wait(std::chrono::milliseconds atMost, SocketHandle stopFd) {
    State& s = *m_state;
    if (stopFd != NO_SOCKET) {
        // Added once; a second add fails with EEXIST, which is as good.
        (void)s.ready.add(stopFd, net::POLL_READABLE, STOP_TAG);
    }
    std::array<net::ReadinessSet::Ready, EVENTS_PER_WAIT> events{};
    // A negative atMost, as from a due time already past, counts as zero.
    const int count = s.ready.wait(events, static_cast<int>(std::max<int64_t>(0, atMost.count())));
    for (int i = 0; i < count; ++i) {
        const net::ReadinessSet::Ready& event = events[static_cast<size_t>(i)];
        // Returns at once; the remaining events of the batch are left unhandled.
        if (event.tag == STOP_TAG)
            return false;
        State::Module& module = s.modules[event.tag - 1];
        if (module.fd == NO_SOCKET)
            continue; // closed earlier in this batch
        if (module.phase == State::Phase::Connecting)
            s.connectEnded(module);
        else
            s.readable(module);
    }
    // Connects that ended above have made room. Opening only after the loop also keeps an old
    // event of this batch from being taken for one of a new socket with the same tag.
    s.openQueued();
    return true;
}

std::chrono::steady_clock::time_point PollLoop::nextDue() const {
    const State& s = *m_state;
    // The deadline matters only while samples are under way; otherwise a past one would make the
    // caller wake at once, again and again.
    return s.sampling > 0 ? std::min(s.nextTick, s.tickDeadline) : s.nextTick;
}

PollStats PollLoop::stats() const {
    return m_state->stats;
}

std::chrono::milliseconds PollLoop::period() const {
    return m_state->options.period;
}

} // namespace velqor::modbus
