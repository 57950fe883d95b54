#pragma once
// velqorctl's side of the exchange: runs the shared exchange layer on the main
// thread, blocking until a request ends or a deadline passes, and prints what
// -v asks for.

#include "CheckRunner.h"
#include "ConfigExchange.h"
#include "NetErrorSink.h"

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velqor::cli {

struct LinkOptions {
    std::vector<std::string> interfaces; // empty: every adapter
    std::chrono::milliseconds replyTimeout{1000};
    int retries = 2;
    bool verbose = false; // hex dump of every frame on stderr, and why one is dropped
    // A socket failure that leaves nothing to receive on, no adapter to send
    // through or a frame sent nowhere ends the command (exit 1); others are
    // warnings. Doctor goes on past them all and reports them in its own lines.
    bool failOnSocketErrors = true;
    // For tests: the receive queue asked for, without SO_RCVBUFFORCE, as a user
    // without CAP_NET_ADMIN gets it.
    std::optional<int> testQueueBytes;
};

using Clock = exchange::Clock;

// How long a request keeps listening after its answer for answers from the same
// MAC that disagree: a quarter of the reply time-out.
std::chrono::milliseconds SettleTime(std::chrono::milliseconds replyTimeout);

class ModuleLink : private exchange::ExchangeListener, private net::NetErrorSink {
public:
    // Starts receiving. With sending, also binds the adapter slots. Throws
    // CliError (exit 1) naming the step and the system's reason when the
    // receiving port or every adapter slot cannot be bound.
    explicit ModuleLink(const LinkOptions& options, bool sending = true);
    ~ModuleLink() override;
    ModuleLink(const ModuleLink&) = delete;
    ModuleLink& operator=(const ModuleLink&) = delete;

    exchange::ConfigExchange& exchange() { return m_exchange; }

    // Runs the exchange until an operation's completion has set done: true then,
    // false after an interrupt (the operation is still waiting).
    [[nodiscard]] bool runUntil(const bool& done);
    // The same, delivering the Modbus checks' results as they end too; the
    // runner must have been made with checkWake().
    [[nodiscard]] bool runUntil(const bool& done, modbus::CheckRunner& checks);
    // For a CheckRunner: a result that ends wakes the link's wait, so one
    // blocking wait serves the exchange and the checks. Any thread.
    modbus::CheckRunner::Wake checkWake() {
        return [this] { m_exchange.wake(); };
    }
    // Delivers what arrives until done() holds, an interrupt comes or the time is up.
    void runUntil(Clock::time_point until, const std::function<bool()>& done);

    // The next datagram received (every one, decoded or not), or empty once the
    // deadline has passed. Only for a link made with keepDatagrams().
    std::optional<net::ReceivedDatagram> next(Clock::time_point deadline);
    void keepDatagrams() { m_keepDatagrams = true; }

    // Names of the interfaces the slots are bound on, each once, in the slots' order.
    std::vector<std::string> adapterNames() const;

    // Datagrams the kernel dropped for a full receive queue since the start.
    uint64_t kernelDrops() const;

    const LinkOptions& options() const { return m_options; }
    // Every socket failure so far (opening, binding, sending), in order.
    const std::vector<net::NetFailure>& netFailures() const { return m_netFailures; }

private:
    // After each send: a frame that left through no slot is remembered, and a
    // slot that one could not leave through is a warning.
    void judgeSend();
    // A CliError (exit 1) once a frame left through no slot.
    void checkSend();
    void warn(const net::NetFailure& failure);

    void onRequestResent(const exchange::PendingRequest& request) override;
    void onFrameSent(std::span<const uint8_t> frame) override;
    void onDatagram(const net::ReceivedDatagram& datagram) override;
    void report(const net::NetFailure& failure) override;

    LinkOptions m_options;
    exchange::ConfigExchange m_exchange;
    bool m_keepDatagrams = false;
    std::deque<net::ReceivedDatagram> m_datagrams;
    std::vector<net::NetFailure> m_netFailures;
    size_t m_slotsAtSend = 0;                    // bound slots when the last frame left
    std::vector<net::NetFailure> m_sendFailures; // the last frame's, not yet judged
    std::optional<net::NetFailure> m_unsent;     // why a frame left through no slot
    std::vector<std::string> m_warned;           // each warning once
};

// Ctrl-C, SIGTERM and SIGHUP set a flag instead of ending the process, for the
// commands that print what they have when interrupted (search, monitor) and
// those that must leave their output file as it was (modbus-check, report).
// The link's waits then return within a fraction of a second.
void CatchInterrupts();
bool Interrupted();

// "the network parameter read of 00-11-22-33-AA-BB"
std::string Describe(exchange::RequestKind kind, const Mac& mac);

// The warning for datagrams the kernel dropped for a full receive queue: the
// count, and the sysctl that gives the queue room when net.core.rmem_max
// (rmemMax, when known) is lower than that.
std::string KernelDropsWarning(uint64_t drops, std::optional<long> rmemMax);

// "AA 00 01 02 02" for -v output.
std::string HexDump(std::span<const uint8_t> bytes);

// The failure as one English line, with the system's reason.
std::string NetFailureText(const net::NetFailure& failure);
// The same, with what to do when another program holds the port.
std::string WithHint(const net::NetFailure& failure);
// Why nothing can be received, from the failures of opening the receiving port.
std::string ReceiveFailureText(const std::vector<net::NetFailure>& failures);

} // namespace velqor::cli
