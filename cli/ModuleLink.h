#pragma once
// velqorctl's side of the transport: broadcasts requests through the adapter
// slots, queues every datagram the receiver thread hands over, and pairs
// replies with requests (by a predicate), resending when none comes in time.

#include "net/ConfigTransport.h"
#include "net/NetErrorSink.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velqor::cli {

struct LinkOptions {
    std::vector<std::string> interfaces; // empty: every adapter
    std::chrono::milliseconds replyTimeout{1000};
    int retries = 2;
    bool verbose = false; // hex dump of every frame on stderr
};

using ReplyMatcher = std::function<bool(std::span<const uint8_t> datagram)>;
using Clock = std::chrono::steady_clock;

class ModuleLink : private net::NetErrorSink {
public:
    // Opens the receiving endpoint and starts the receiver. With sending, also
    // binds the adapter slots; throws CliError when no adapter is left to send on.
    ModuleLink(const LinkOptions& options, bool sending = true);
    ~ModuleLink() override;
    ModuleLink(const ModuleLink&) = delete;
    ModuleLink& operator=(const ModuleLink&) = delete;

    void send(std::span<const uint8_t> frame);

    // The next datagram received, or empty once the deadline has passed.
    std::optional<net::ReceivedDatagram> next(Clock::time_point deadline);

    // Sends the frame and returns the first reply the matcher accepts; resends
    // after each reply timeout, retries times. Throws CliError (exit 1) naming
    // what was asked when nothing matching comes.
    net::ReceivedDatagram request(std::span<const uint8_t> frame, const ReplyMatcher& matches,
                                  const std::string& what);

    // Names of the interfaces the slots are bound on.
    std::vector<std::string> adapterNames() const;

    const LinkOptions& options() const { return m_options; }

private:
    void report(const std::string& text) override;
    void push(net::ReceivedDatagram&& datagram);

    LinkOptions m_options;
    net::ConfigTransport m_transport;

    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<net::ReceivedDatagram> m_queue;
};

// "AA 00 01 02 02" for -v output.
std::string HexDump(std::span<const uint8_t> bytes);

} // namespace velqor::cli
