#pragma once
// What the exchange layer tells its front end (the window, velqorctl). Every
// call comes on the front end's own thread, from ConfigExchange::deliver or from
// a method that sends.

#include "PendingRequests.h"

#include "Discovery.h"
#include "ReceivedDatagram.h"
#include "Reply.h"
#include "UdpSocket.h"

#include <optional>
#include <span>

namespace velqor::exchange {

// Where a reply came from.
struct Arrival {
    net::Endpoint sender;
    int interfaceIndex = 0; // 0 when unknown
};

// What a search saw besides its replies.
struct SearchSummary {
    // Datagrams the kernel dropped for a full receive queue while it listed:
    // replies that were sent and never reached us.
    uint64_t kernelDrops = 0;
    // Another search started before this one's time was up.
    bool superseded = false;
    // Whether kernelDrops is known: the platform counts such drops (not Windows).
    bool kernelDropsCounted = true;
};

// How a request ended.
struct RequestOutcome {
    RequestId id = 0;
    RequestKind kind = RequestKind::ReadNet;
    Mac mac{};
    int attempts = 0;
    // The reply that answered it; empty when none came after every attempt.
    std::optional<Reply> reply;
    // Other answers from the same MAC that said something else: a forger on the
    // LAN, or two modules with one MAC. The first answer is in reply.
    std::vector<Reply> disagreeing;
};

class ExchangeListener {
public:
    virtual ~ExchangeListener() = default;

    // Every search reply while a search is listing (searches are not paired:
    // each answer is a module).
    virtual void onSearchReply(const DeviceEntry& /*entry*/, const Arrival& /*arrival*/) {}
    // The search that was listing has ended (quiet, time limit, or endSearch()).
    virtual void onSearchEnded(const SearchSummary& /*summary*/) {}
    // A request was answered, or failed after its last attempt; its own completion
    // runs right after. For watching only: whoever sent it hears it there.
    virtual void onRequestEnded(const RequestOutcome& /*outcome*/) {}
    // A valid reply that answers no request waiting: a duplicate, a late answer,
    // another tool's exchange, or a forgery. Also replies the tool takes nothing
    // from (UnhandledReply), and search replies while no search is listing.
    virtual void onUnansweredReply(const Reply& /*reply*/, const Arrival& /*arrival*/) {}
    // A request got no answer in time and was sent again.
    virtual void onRequestResent(const PendingRequest& /*request*/) {}
    // A frame as it is handed to the transport.
    virtual void onFrameSent(std::span<const uint8_t> /*frame*/) {}
    // Every datagram received, before it is decoded; an oversize one (dropped
    // unread) included.
    virtual void onDatagram(const net::ReceivedDatagram& /*datagram*/) {}
};

} // namespace velqor::exchange
