#pragma once
// Reads many Modbus-TCP servers at a fixed period over one connection each,
// kept open and reused. No thread of its own: the caller drives it (advance()
// for what is due by its clock, wait() for the sockets), so tests run it on a
// fake clock; ReadingPoller runs it on a thread with the real one.
//
// Every module gets one sample per period, due at the period's tick:
//   - connected: its reads are sent at once, in order, on its connection;
//   - not connected: a connection is opened (at most openingAtOnce being opened
//     at a time, the others queue), then the reads are sent;
//   - after a failure the connection is opened again at the next tick, then
//     after 2, 4, 8, ... periods (ReconnectDelay); a tick in between gives a
//     sample marked waiting, with the last failure.
// A sample ends with the check's endings (ModbusCheck.h) by its time-out (at
// most one period after its tick). A connection that gave no answer in time, a
// wrong answer or an unasked byte is closed: the stream can no longer be trusted.

#include "ModbusCheck.h"
#include "SampleRing.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velqor::modbus {

inline constexpr std::chrono::milliseconds DEFAULT_POLL_PERIOD{1000};
inline constexpr std::chrono::milliseconds MIN_POLL_PERIOD{200};
inline constexpr std::chrono::milliseconds MAX_POLL_PERIOD{60000};
// Connections being opened at once; a thousand at once would look like a flood.
inline constexpr size_t DEFAULT_OPENING_AT_ONCE = 32;
inline constexpr std::chrono::milliseconds MAX_RECONNECT_DELAY{30000};
// One hour at the default period.
inline constexpr size_t DEFAULT_RING_SAMPLES = 3600;

// One read of a sample; a sample's reads hold MAX_SAMPLE_REGISTERS at most together.
struct PollRead {
    Function function = Function::ReadHolding;
    uint16_t address = 0;
    uint16_t count = 1;

    bool operator==(const PollRead&) const = default;
};

struct PollTarget {
    std::string host; // dotted IPv4 address
    uint16_t port = DEFAULT_PORT;
    uint8_t unit = 1;
    std::vector<PollRead> reads;

    bool operator==(const PollTarget&) const = default;
};

// Whether the target can be polled: a dotted IPv4 host, one read at least, the
// registers within the 65,536 and MAX_SAMPLE_REGISTERS together.
[[nodiscard]] bool ValidTarget(const PollTarget& target);

struct PollOptions {
    // Clamped to MIN_POLL_PERIOD .. MAX_POLL_PERIOD.
    std::chrono::milliseconds period = DEFAULT_POLL_PERIOD;
    // For a sample's connect and reads together; at most one period.
    std::chrono::milliseconds timeout = DEFAULT_TIMEOUT;
    size_t openingAtOnce = DEFAULT_OPENING_AT_ONCE;
};

// The pause before a connection is opened again after `failures` failures in a
// row (1 or more): one period, then twice as long each time, at most
// MAX_RECONNECT_DELAY (or one period when that is longer).
[[nodiscard]] std::chrono::milliseconds ReconnectDelay(unsigned failures,
                                                       std::chrono::milliseconds period);

struct PollClocks {
    std::function<std::chrono::steady_clock::time_point()> steady = std::chrono::steady_clock::now;
    std::function<std::chrono::system_clock::time_point()> wall = std::chrono::system_clock::now;
};

struct PollStats {
    uint64_t samples = 0;
    uint64_t connects = 0;  // connections opened (tried)
    uint64_t lateTicks = 0; // ticks passed over because the loop came too late for them
    size_t open = 0;        // connections open now
    size_t mostOpening = 0; // the most being opened at one time
};

class PollLoop {
public:
    // Called on the driving thread with the module's index and its sample.
    using SampleSink = std::function<void(size_t module, const Sample& sample)>;

    // Invalid targets (ValidTarget) get a sample ending Invalid each tick, nothing sent.
    // The first tick is due at once.
    PollLoop(std::vector<PollTarget> targets, PollOptions options, SampleSink sink,
             PollClocks clocks = {});
    ~PollLoop();
    PollLoop(const PollLoop&) = delete;
    PollLoop& operator=(const PollLoop&) = delete;

    // Does what is due by the clock: ends samples past their time-out, starts the
    // tick's samples (when a tick is due), opens queued connections.
    void advance();
    // Waits up to atMost (real time) for the sockets or stopFd (a WakeSignal's
    // handle, or net::NO_SOCKET), and handles what they bring; false when stopFd
    // turned readable.
    bool wait(std::chrono::milliseconds atMost, net::SocketHandle stopFd = net::NO_SOCKET);
    // When advance() has something to do next, by the clock.
    [[nodiscard]] std::chrono::steady_clock::time_point nextDue() const;
    [[nodiscard]] PollStats stats() const;
    [[nodiscard]] std::chrono::milliseconds period() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace velqor::modbus
