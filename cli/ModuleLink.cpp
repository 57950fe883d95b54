#include "ModuleLink.h"

#include "CliError.h"
#include "Console.h"
#include "FrameDescription.h"

#include "ConfigTransport.h"
#include "Hex.h"
#include "HostAddresses.h"
#include "KernelLimits.h"
#include "Sockets.h"
#include "TerminalText.h"
#include "TextParsers.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <utility>

namespace velqor::cli {

namespace {

std::unique_ptr<net::FrameTransport> Transport(const LinkOptions& options,
                                               net::NetErrorSink& errors) {
    net::ReceiveQueue queue;
    if (options.testQueueBytes)
        queue = net::ReceiveQueue{*options.testQueueBytes, false};
    return std::make_unique<net::ConfigTransport>(errors, queue);
}

} // namespace

ModuleLink::ModuleLink(const LinkOptions& options, bool sending)
    : m_options(options), m_exchange(*this, Transport(options, *this),
                                     exchange::RequestTiming{options.replyTimeout, options.retries,
                                                             SettleTime(options.replyTimeout)}) {
    // The exchange is only ever delivered on this thread, which blocks in
    // waitForDatagrams: no wake-up call is needed.
    const bool started = m_exchange.start();
    if (m_options.failOnSocketErrors && (!started || !m_exchange.transport().receiving()))
        throw CliError(EXIT_SOCKET, ReceiveFailureText(m_netFailures));
    if (!sending)
        return;
    const auto all = net::ListHostAddresses();
    // Every name given must be an adapter that can send: a mistyped one is not
    // left out quietly while the others are searched.
    for (const auto& name : m_options.interfaces)
        if (net::OnInterfaces(all, {name}).empty())
            throw BadValue("--interface " + name + ": no IPv4 address is up on this adapter");
    const auto addresses = net::OnInterfaces(all, m_options.interfaces);
    if (addresses.empty())
        throw CliError(EXIT_SOCKET, "no network adapter with an IPv4 address is up");
    const size_t before = m_netFailures.size();
    m_exchange.refreshAdapterSlots(addresses);
    if (!m_options.failOnSocketErrors)
        return;
    const std::span<const net::NetFailure> slotFailures(m_netFailures.begin() + before,
                                                        m_netFailures.end());
    if (adapterNames().empty())
        throw CliError(EXIT_SOCKET, "no adapter slot could be bound, so nothing can be sent: " +
                                        (slotFailures.empty() ? std::string("no reason given")
                                                              : WithHint(slotFailures.front())));
    for (const net::NetFailure& failure : slotFailures)
        warn(failure);
}

ModuleLink::~ModuleLink() {
    m_exchange.shutdown();
}

namespace {

volatile std::sig_atomic_t g_interrupts = 0;
bool g_catching = false;
// How long a wait lasts at most while interrupts are caught.
constexpr auto kInterruptCheck = std::chrono::milliseconds(100);

} // namespace

void CatchInterrupts() {
    g_catching = true;
    OnInterrupt([] { g_interrupts = 1; });
}

bool Interrupted() {
    return g_interrupts != 0;
}

void ModuleLink::runUntil(Clock::time_point until, const std::function<bool()>& done) {
    for (;;) {
        checkSend();
        m_exchange.deliver();
        checkSend(); // a resend
        if (done() || Interrupted())
            return;
        const auto now = m_exchange.now();
        if (now >= until)
            return;
        const auto deadline = m_exchange.nextDeadline();
        auto wake = deadline ? std::min(until, *deadline) : until;
        if (g_catching && wake - now > kInterruptCheck)
            wake = now + kInterruptCheck;
        m_exchange.waitForDatagrams(wake);
    }
}

std::chrono::milliseconds SettleTime(std::chrono::milliseconds replyTimeout) {
    // Long enough for a second sender on the same LAN, short enough that a
    // plan of many modules is not slowed much.
    return replyTimeout / 4;
}

bool ModuleLink::runUntil(const bool& done) {
    // Every operation ends: answered, out of attempts, or out of time.
    runUntil(Clock::time_point::max(), [&] { return done; });
    return done;
}

bool ModuleLink::runUntil(const bool& done, modbus::CheckRunner& checks) {
    // One wait for both: datagrams end it, and so does a check's result, whose
    // runner wakes the exchange (checkWake()).
    while (!done && !Interrupted()) {
        checks.deliver();
        if (done)
            break;
        runUntil(Clock::time_point::max(), [&] {
            return done || checks.waitForResults(std::chrono::steady_clock::time_point::min());
        });
    }
    return done;
}

std::optional<net::ReceivedDatagram> ModuleLink::next(Clock::time_point deadline) {
    // Nothing more is taken in while some wait: a reader slower than the LAN
    // leaves the rest to the receiver's bounded hand-over and the kernel, which
    // counts what it drops.
    if (m_datagrams.empty())
        runUntil(deadline, [&] { return !m_datagrams.empty(); });
    if (m_datagrams.empty())
        return std::nullopt;
    net::ReceivedDatagram datagram = std::move(m_datagrams.front());
    m_datagrams.pop_front();
    return datagram;
}

uint64_t ModuleLink::kernelDrops() const {
    return m_exchange.transport().kernelDrops();
}

std::vector<std::string> ModuleLink::adapterNames() const {
    // A slot per address: an adapter with two addresses has two.
    std::vector<std::string> names;
    for (std::string& name : m_exchange.transport().boundInterfaceNames())
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    return names;
}

void ModuleLink::onRequestResent(const exchange::PendingRequest& request) {
    std::cerr << "velqorctl: no reply to " << Describe(request.kind, request.mac)
              << ", sending again\n";
}

void ModuleLink::onFrameSent(std::span<const uint8_t> frame) {
    judgeSend(); // the frame before, when nothing has run since
    m_slotsAtSend = m_exchange.transport().boundInterfaceNames().size();
    if (m_options.verbose)
        std::cerr << "-> " << HexDump(frame) << "\n";
}

void ModuleLink::judgeSend() {
    if (m_sendFailures.empty())
        return;
    const std::vector<net::NetFailure> failures = std::exchange(m_sendFailures, {});
    if (failures.size() >= m_slotsAtSend) {
        if (!m_unsent)
            m_unsent = failures.front();
        return;
    }
    for (const net::NetFailure& failure : failures)
        warn(failure);
}

void ModuleLink::checkSend() {
    judgeSend();
    if (m_unsent)
        throw CliError(EXIT_SOCKET, "nothing was sent: " + WithHint(*m_unsent));
}

void ModuleLink::warn(const net::NetFailure& failure) {
    const std::string text = NetFailureText(failure);
    if (std::find(m_warned.begin(), m_warned.end(), text) != m_warned.end())
        return;
    m_warned.push_back(text);
    std::cerr << "velqorctl: warning: " << TerminalSafe(text) << "\n";
}

void ModuleLink::onDatagram(const net::ReceivedDatagram& datagram) {
    if (m_options.verbose) {
        std::cerr << "<- " << FormatDottedQuad(datagram.sender.address) << ":"
                  << datagram.sender.port << " " << HexDump(datagram.bytes) << "\n";
        if (const auto reason = DropReason(datagram.bytes, datagram.oversizeLength))
            std::cerr << "   dropped: " << *reason << "\n";
    }
    if (m_keepDatagrams)
        m_datagrams.push_back(datagram);
}

void ModuleLink::report(const net::NetFailure& failure) {
    m_netFailures.push_back(failure);
    // Told once the step's outcome is known: a failure that leaves nothing
    // working is the command's error, the others are warnings.
    if (m_options.failOnSocketErrors && failure.step == net::NetStep::Send)
        m_sendFailures.push_back(failure);
}

std::string Describe(exchange::RequestKind kind, const Mac& mac) {
    return "the " + std::string(exchange::RequestKindName(kind)) + " of " + MacDashedText(mac);
}

std::string KernelDropsWarning(uint64_t drops, std::optional<long> rmemMax) {
    std::string text = "velqorctl: warning: the kernel dropped " +
                       Counted(drops, "datagram", "datagrams") + " for a full receive queue";
    if (net::RmemMaxBelowAdvised(rmemMax))
        text += "; to give it room: sudo sysctl -w net.core.rmem_max=" +
                std::to_string(net::ADVISED_RMEM_MAX);
    return text;
}

std::string HexDump(std::span<const uint8_t> bytes) {
    return FormatHex(bytes, " ");
}

std::string NetFailureText(const net::NetFailure& failure) {
    const std::string reason =
        failure.error ? net::SocketErrorText(failure.error) : "nothing was sent";
    const std::string adapter =
        failure.interfaceName + " (" + FormatDottedQuad(failure.address) + ")";
    switch (failure.step) {
    case net::NetStep::OpenReceiveSocket:
        return "cannot create the receiving socket: " + reason;
    case net::NetStep::ReceiveBroadcastOption:
        return "cannot allow broadcasts on the receiving socket: " + reason;
    case net::NetStep::ReceiveReuseOption:
        return "cannot share UDP port 1901 on the receiving socket: " + reason;
    case net::NetStep::BindReceiveSocket:
        return "cannot bind UDP port 1901 to receive (0.0.0.0:1901): " + reason;
    case net::NetStep::OpenSlotSocket:
        return "cannot create a socket for " + adapter + ": " + reason;
    case net::NetStep::SlotBroadcastOption:
        return "cannot allow broadcasts through " + adapter + ": " + reason;
    case net::NetStep::SlotReuseOption:
        return "cannot share UDP port 1901 on " + adapter + ": " + reason;
    case net::NetStep::BindSlot:
        return "cannot bind the adapter slot " + FormatDottedQuad(failure.address) + ":1901 on " +
               failure.interfaceName + ": " + reason;
    case net::NetStep::Send:
        return "cannot send through " + adapter + ": " + reason;
    case net::NetStep::StartReceiver:
        return "cannot start receiving: " + reason;
    }
    return reason;
}

std::string WithHint(const net::NetFailure& failure) {
    std::string text = NetFailureText(failure);
    if (failure.error == EADDRINUSE)
        text += " (another program holds UDP port 1901 without sharing it; velqorctl doctor "
                "names it)";
    return text;
}

std::string ReceiveFailureText(const std::vector<net::NetFailure>& failures) {
    // The first step that failed is the cause; later ones follow from it.
    for (const net::NetFailure& failure : failures)
        if (failure.step == net::NetStep::OpenReceiveSocket ||
            failure.step == net::NetStep::BindReceiveSocket ||
            failure.step == net::NetStep::StartReceiver)
            return "nothing can be received: " + WithHint(failure);
    return "nothing can be received on UDP port 1901";
}

} // namespace velqor::cli
