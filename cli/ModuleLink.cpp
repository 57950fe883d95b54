#include "ModuleLink.h"

#include "CliError.h"

#include "net/HostAddresses.h"
#include "protocol/TextParsers.h"

#include <cstdio>
#include <iostream>

namespace velqor::cli {

ModuleLink::ModuleLink(const LinkOptions& options, bool sending)
    : m_options(options), m_transport(*this) {
    m_transport.start([this](net::ReceivedDatagram&& d) { push(std::move(d)); });
    if (!m_transport.receiveSocket().isBound())
        std::cerr << "velqorctl: warning: could not bind UDP port 1901; replies may not arrive\n";
    if (!sending)
        return;
    const auto all = net::ListHostAddresses();
    const auto addresses = net::OnInterfaces(all, m_options.interfaces);
    if (addresses.empty()) {
        if (!m_options.interfaces.empty())
            throw BadValue("no IPv4 address on the given --interface");
        throw CliError(EXIT_NO_REPLY, "no network adapter with an IPv4 address is up");
    }
    m_transport.refreshAdapterSlots(addresses);
}

ModuleLink::~ModuleLink() {
    m_transport.shutdown();
}

void ModuleLink::report(const std::string& text) {
    std::cerr << "velqorctl: " << text << "\n";
}

void ModuleLink::push(net::ReceivedDatagram&& datagram) {
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(datagram));
    }
    m_arrived.notify_one();
}

void ModuleLink::send(std::span<const uint8_t> frame) {
    if (m_options.verbose)
        std::cerr << "-> " << HexDump(frame) << "\n";
    m_transport.broadcastFrame(frame);
}

std::optional<net::ReceivedDatagram> ModuleLink::next(Clock::time_point deadline) {
    std::unique_lock lock(m_mutex);
    if (!m_arrived.wait_until(lock, deadline, [this] { return !m_queue.empty(); }))
        return std::nullopt;
    net::ReceivedDatagram datagram = std::move(m_queue.front());
    m_queue.pop_front();
    lock.unlock();
    if (m_options.verbose)
        std::cerr << "<- " << FormatDottedQuad(datagram.sender.address) << ":"
                  << datagram.sender.port << " " << HexDump(datagram.bytes) << "\n";
    return datagram;
}

net::ReceivedDatagram ModuleLink::request(std::span<const uint8_t> frame,
                                          const ReplyMatcher& matches, const std::string& what) {
    for (int attempt = 0; attempt <= m_options.retries; ++attempt) {
        if (attempt > 0)
            std::cerr << "velqorctl: no reply to " << what << ", sending again\n";
        send(frame);
        const auto deadline = Clock::now() + m_options.replyTimeout;
        while (auto datagram = next(deadline)) {
            if (matches(datagram->bytes))
                return std::move(*datagram);
        }
    }
    throw CliError(EXIT_NO_REPLY, "no reply to " + what + " after " +
                                      std::to_string(m_options.retries + 1) + " attempts");
}

std::vector<std::string> ModuleLink::adapterNames() const {
    std::vector<std::string> names;
    for (const auto& slot : m_transport.adapterSlots().slots())
        if (slot.bound)
            names.push_back(slot.interfaceName);
    return names;
}

std::string HexDump(std::span<const uint8_t> bytes) {
    std::string text;
    char octet[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(octet, sizeof octet, i ? " %02X" : "%02X", bytes[i]);
        text += octet;
    }
    return text;
}

} // namespace velqor::cli
