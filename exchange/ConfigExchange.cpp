/*
 * Sends configuration frames to modules and matches what comes back to the running search and the
 * pending requests. The transport pushes received datagrams into the inbox; deliver() takes them
 * out, route() offers each to the search and then to the requests, and expire() resends or ends
 * what is due. Datagrams are counted as they are received and as they are routed, and comparing
 * the two counts decides which belong to a search. A front end calls start() first, then
 * alternates between waiting until nextDeadline() and deliver().
 */
#include "ConfigExchange.h"

#include "ConfigTransport.h"
#include "Discovery.h"
#include "ModuleCommands.h"
#include "ParamBlock.h"

#include <algorithm>
#include <iterator>
#include <type_traits>

namespace velqor::exchange {

ConfigExchange::ConfigExchange(ExchangeListener& listener, net::NetErrorSink& errors,
                               RequestTiming timing, std::shared_ptr<ExchangeClock> clock)
    : ConfigExchange(listener, std::make_unique<net::ConfigTransport>(errors), timing,
                     std::move(clock)) {}

ConfigExchange::ConfigExchange(ExchangeListener& listener,
                               std::unique_ptr<net::FrameTransport> transport, RequestTiming timing,
                               std::shared_ptr<ExchangeClock> clock)
    : m_listener(listener), m_clock(std::move(clock)), m_transport(std::move(transport)),
      m_pending(timing) {}

ConfigExchange::~ConfigExchange() {
    // The receiver thread must be joined before the inbox it pushes into goes away.
    shutdown();
}

bool ConfigExchange::start(std::function<void()> onReady) {
    m_owner.check();
    // Both callbacks are set before the transport starts, because datagrams may arrive as soon as
    // it does.
    m_inbox.setOnReady(std::move(onReady));
    m_inbox.setOnRoom([this] { m_transport->resumeReceiving(); });
    return m_transport->start([this](std::vector<net::ReceivedDatagram>&& batch) {
        return m_inbox.push(std::move(batch));
    });
}

void ConfigExchange::shutdown() {
    m_owner.check();
    m_transport->shutdown();
}

void ConfigExchange::refreshAdapterSlots(std::span<const net::HostAddress> addresses) {
    m_owner.check();
    m_transport->refreshAdapterSlots(addresses);
}

// The one way out for every frame, first sends and resends alike; the listener hears of it before
// it leaves.
void ConfigExchange::send(std::span<const uint8_t> frame) {
    m_listener.onFrameSent(frame);
    m_transport->broadcastFrame(frame);
}

RequestId ConfigExchange::request(RequestKind kind, const Mac& mac, std::vector<uint8_t> frame,
                                  RequestDone done, std::optional<RequestTiming> timing) {
    m_owner.check();
    // Waiting before it leaves, so that whoever hears of the send sees its deadline.
    const RequestId id = m_pending.add(kind, mac, frame, now(), timing);
    // Kept before the frame goes out, so that a cancel() made by the listener during the send
    // finds it. Without a callback only the listener learns how the request ends.
    if (done)
        m_done.emplace(id, std::move(done));
    send(frame);
    return id;
}

// Ends the request silently: neither its callback nor onRequestEnded is called.
void ConfigExchange::cancel(RequestId id) {
    m_owner.check();
    (void)m_pending.cancel(id);
    m_done.erase(id);
    // expire() may be working through a list that holds this request; without its id in m_ending
    // it is skipped there.
    std::erase(m_ending, id);
}

// The earlier of two ends: the quiet time after the last reply and the limit after sending. With
// quiet 500 ms, limit 3000 ms and a last reply at 2800 ms, the limit wins at 3000 ms. A value of
// zero switches its end off, and with both off the search has no end in time.
Clock::time_point ConfigExchange::Search::end() const {
    Clock::time_point end = Clock::time_point::max();
    if (window.quiet.count() > 0)
        end = std::min(end, lastReply + window.quiet);
    if (window.limit.count() > 0)
        end = std::min(end, sent + window.limit);
    return end;
}

uint64_t ConfigExchange::search(SearchWindow window, SearchHandlers handlers, bool continuesLast) {
    m_owner.check();
    // The running search is told of its end first, marked as superseded, before anything of the
    // new one is set up.
    endSearch(true);
    const auto sent = now();
    // A late reply to the round before is still one to the same search.
    if (!continuesLast || m_searches == 0)
        m_lastReceivedBefore = m_inbox.received();
    // The send time also stands in as the time of the last reply, so the quiet time runs from the
    // sending until a first reply comes.
    m_search = Search{window, std::move(handlers),        ++m_searches,         sent,
                      sent,   m_transport->kernelDrops(), m_lastReceivedBefore, std::nullopt};
    send(EncodeSearchRequest());
    return m_searches;
}

// Takes effect at the next look at the deadline. A number that is no longer the running search's
// is ignored, and a search already found to be over is not reopened.
void ConfigExchange::resizeSearch(uint64_t search, SearchWindow window) {
    m_owner.check();
    if (m_search && m_search->number == search)
        m_search->window = window;
}

// Drops only the handlers: the search runs on, and the listener still gets its replies and its
// end.
void ConfigExchange::forgetSearch(uint64_t search) {
    m_owner.check();
    if (m_search && m_search->number == search)
        m_search->handlers = {};
}

void ConfigExchange::endSearch() {
    m_owner.check();
    endSearch(false);
}

void ConfigExchange::endSearch(bool superseded) {
    if (!m_search)
        return;
    // Built while the search still exists, since the drops are the transport's count now less its
    // count at the start.
    const SearchSummary summary{m_transport->kernelDrops() - m_search->kernelDropsBefore,
                                superseded, m_transport->kernelDropsCounted()};
    // The handler is moved out and the search cleared before anyone is told, so that a callback
    // may start a new search without having it wiped here.
    const auto ended = std::move(m_search->handlers.ended);
    m_search.reset();
    m_listener.onSearchEnded(summary);
    if (ended)
        ended(summary);
}

// Repeats the search request as a pending request for one MAC, so the running search and its
// handlers are left alone.
RequestId ConfigExchange::awaitModule(const Mac& mac, std::chrono::milliseconds within,
                                      RequestDone done) {
    constexpr std::chrono::milliseconds interval(1000);
    // Rounded up to whole intervals, at least one: 2500 ms gives 3 searches. The first send is one
    // of them, which leaves 2 repeats.
    const int searches = static_cast<int>(
        std::max<int64_t>(1, (within + interval - std::chrono::milliseconds(1)) / interval));
    return request(RequestKind::AwaitModule, mac, EncodeSearchRequest(), std::move(done),
                   RequestTiming{interval, searches - 1});
}

// Replaces only the settle time and keeps the rest of the usual timing; nothing in gives nothing
// out.
std::optional<RequestTiming>
ConfigExchange::settling(std::optional<std::chrono::milliseconds> settle) const {
    if (!settle)
        return std::nullopt;
    RequestTiming timing = m_pending.timing();
    timing.settle = *settle;
    return timing;
}

RequestId ConfigExchange::readNetRecord(const Mac& mac, RequestDone done,
                                        std::optional<std::chrono::milliseconds> settle) {
    return request(RequestKind::ReadNet, mac, EncodeReadNetRequest(mac), std::move(done),
                   settling(settle));
}

RequestId ConfigExchange::writeNetRecord(const Mac& mac, const NetParamRecord& record,
                                         RequestDone done) {
    return request(RequestKind::WriteNet, mac, EncodeWriteNetRequest(record, mac), std::move(done));
}

RequestId ConfigExchange::readDeviceParams(const Mac& mac, RequestDone done,
                                           std::optional<std::chrono::milliseconds> settle) {
    // A read has no values to send, hence the empty store; the list says which parameters are
    // asked for.
    return request(
        RequestKind::ReadDeviceParams, mac,
        EncodeDeviceParamRequest(mac, PARAM_OP_READ, StandardDeviceParamList(), DeviceParamStore{}),
        std::move(done), settling(settle));
}

RequestId ConfigExchange::writeDeviceParams(const Mac& mac, const DeviceParamStore& store,
                                            RequestDone done) {
    return request(RequestKind::WriteDeviceParams, mac,
                   EncodeDeviceParamRequest(mac, PARAM_OP_WRITE, StandardDeviceParamList(), store),
                   std::move(done));
}

// Sent once and not entered among the pending requests: it is not repeated and no outcome is
// reported.
void ConfigExchange::factoryReset(const Mac& mac) {
    m_owner.check();
    send(EncodeFactoryResetRequest(mac));
}

// Sent once like the factory reset, so a caller who needs to know whether it worked has to ask the
// module again.
void ConfigExchange::writeMac(const Mac& mac, const Mac& newMac) {
    m_owner.check();
    send(EncodeWriteMacRequest(mac, newMac));
}

bool ConfigExchange::deliver(std::optional<std::chrono::microseconds> budget) {
    m_owner.check();
    // Taken from the inbox a few at a time into a queue of our own, and routed one
    // at a time: a listener that runs a nested event loop may deliver again, and
    // arrival order still holds; what is not taken yet still counts against the
    // inbox's cap.
    constexpr size_t TAKE = 256;
    const auto until = budget ? now() + *budget : Clock::time_point::max();
    size_t routed = 0;
    for (;;) {
        // The clock is read only at every fourth datagram, so even a budget of zero routes up to
        // three. What is left over waits for the next call.
        if (budget && ++routed % 4 == 0 && now() >= until)
            break;
        if (m_taken.empty()) {
            std::vector<net::ReceivedDatagram> taken = m_inbox.take(TAKE);
            if (taken.empty())
                break;
            m_taken.insert(m_taken.end(), std::make_move_iterator(taken.begin()),
                           std::make_move_iterator(taken.end()));
        }
        // Moved out and removed before it is routed, because a nested deliver() works on the same
        // queue and would otherwise route it again.
        const net::ReceivedDatagram datagram = std::move(m_taken.front());
        m_taken.pop_front();
        route(datagram, now());
    }
    expire(now());
    // True when datagrams still wait, so the caller should come back without sleeping.
    return !m_taken.empty() || !m_inbox.empty();
}

void ConfigExchange::route(const net::ReceivedDatagram& datagram, Clock::time_point now) {
    // The datagram's place in the order of receipt, comparable with the inbox's count. It is taken
    // before any callback, so a nested deliver() goes on with the next number.
    const uint64_t number = m_routed++;
    // A search whose time was up ends once it has heard all it received before then.
    if (m_search && m_search->receivedByEnd && number >= *m_search->receivedByEnd)
        endSearch();
    m_listener.onDatagram(datagram);
    if (datagram.oversizeLength > 0)
        return; // shown to whoever watches every datagram, and dropped
    const auto reply = DecodeReply(datagram.bytes);
    if (!reply)
        return;
    const Arrival arrival{datagram.sender, datagram.interfaceIndex};
    bool listed = false;
    if (const auto* entry = std::get_if<DeviceEntry>(&*reply);
        entry && m_search && number >= m_search->receivedBefore) {
        m_search->lastReply = now;
        m_listener.onSearchReply(*entry, arrival);
        // A copy: the handler may start a search, which ends this one.
        decltype(SearchHandlers::reply) reply;
        // Asked again, because the listener may have ended the search in onSearchReply.
        if (m_search)
            reply = m_search->handlers.reply;
        if (reply)
            reply(*entry, arrival);
        listed = true;
    }
    // A reply the search has listed is offered here too: awaitModule() waits for just such a
    // reply.
    PendingRequests::Taken taken = m_pending.take(*reply, now);
    if (taken.ended)
        end(*taken.ended);
    // Only a reply that neither the search nor a request had use for is reported as unanswered.
    if (!taken.matched && !listed)
        m_listener.onUnansweredReply(*reply, arrival);
}

void ConfigExchange::end(const PendingRequest& request) {
    const RequestOutcome outcome{request.id,       request.kind,   request.mac,
                                 request.attempts, request.answer, request.disagreeing};
    m_listener.onRequestEnded(outcome);
    // Looked up only after the listener has been told, as it may cancel the request and so remove
    // the callback.
    const auto done = m_done.find(request.id);
    if (done == m_done.end())
        return;
    // Taken out of m_done before the call, so that the completion may make or cancel requests,
    // which changes the map.
    const RequestDone completion = std::move(done->second);
    m_done.erase(done);
    completion(outcome);
}

void ConfigExchange::expire(Clock::time_point now) {
    if (m_search && (m_search->receivedByEnd || m_search->end() <= now)) {
        // Replies still waiting to be routed came in time: a slow front end
        // must not cut them off.
        if (!m_search->receivedByEnd)
            m_search->receivedByEnd = m_inbox.received();
        // With 120 received and 117 routed at the end, numbers 117 to 119 are still heard. The
        // search then ends here on a later call, or in route() when number 120 comes up, whichever
        // is first.
        if (m_routed >= *m_search->receivedByEnd)
            endSearch();
    }
    PendingRequests::Due due = m_pending.takeDue(now);
    for (const PendingRequest& request : due.resend) {
        m_listener.onRequestResent(request);
        send(request.frame);
    }
    // A completion may cancel a request that is due with it: that one then ends
    // for nobody.
    for (const auto* list : {&due.settled, &due.expired})
        for (const PendingRequest& request : *list)
            m_ending.push_back(request.id);
    // The id is gone when a completion run earlier in this loop cancelled the request. Settled
    // requests end before expired ones.
    for (const auto* list : {&due.settled, &due.expired})
        for (const PendingRequest& request : *list)
            if (std::erase(m_ending, request.id) > 0)
                end(request);
}

// Only waits and routes nothing: deliver() has to follow, also when the time is up, since it is
// what ends and resends.
void ConfigExchange::waitForDatagrams(Clock::time_point until) {
    m_owner.check();
    m_inbox.waitUntil(until);
}

// The earliest time at which expire() has work, or nothing when no request is pending and no
// search has an end in time.
std::optional<Clock::time_point> ConfigExchange::nextDeadline() const {
    auto deadline = m_pending.nextDeadline();
    if (m_search && m_search->end() != Clock::time_point::max())
        deadline = deadline ? std::min(*deadline, m_search->end()) : m_search->end();
    return deadline;
}

bool ConfigExchange::waiting(RequestId id) const {
    return m_pending.contains(id);
}

} // namespace velqor::exchange
