#pragma once
// The exchange with the modules, shared by the window and velqorctl: it owns the
// transport, sends every request, takes every
// datagram the receiver thread hands over, and decides which reply answers
// which request (by command, MAC and, for device parameters, operation),
// sending again and giving up on time. No Qt, no window texts.
//
// Threads: every method runs on the thread that owns the exchange (checked in
// debug builds). The receiver thread only queues datagrams and calls the
// onReady callback given to start(); the front end then calls deliver().
//
//     ConfigExchange exchange(listener, errors);
//     exchange.start([] { /* post a call to deliver() to the owning thread */ });
//     exchange.refreshAdapterSlots(ListHostAddresses());
//     exchange.search();
//     exchange.readNetRecord(mac, [](const RequestOutcome& outcome) { ... });
//     ... deliver() as datagrams arrive, and again at nextDeadline():
//     each request's completion runs once, when it ends.

#include "DatagramInbox.h"
#include "ExchangeClock.h"
#include "ExchangeListener.h"
#include "PendingRequests.h"

#include "FrameTransport.h"
#include "NetErrorSink.h"
#include "ThreadOwner.h"

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace velqor::exchange {

// How long a search lists its replies. Zero durations do not end it: then only
// the next search or endSearch() does.
struct SearchWindow {
    std::chrono::milliseconds quiet{0}; // ends once no reply came for this long
    std::chrono::milliseconds limit{0}; // ends this long after it was sent, at most
};

// Who hears one search: each reply while it lists, and its end.
struct SearchHandlers {
    std::function<void(const DeviceEntry&, const Arrival&)> reply;
    std::function<void(const SearchSummary&)> ended;
};

// A request's own completion: runs once, with how it ended.
using RequestDone = std::function<void(const RequestOutcome&)>;

class ConfigExchange {
public:
    // With the real transport; its failures go to errors. Listener and sink must
    // outlive the exchange. Every deadline is read on the clock.
    ConfigExchange(ExchangeListener& listener, net::NetErrorSink& errors, RequestTiming timing = {},
                   std::shared_ptr<ExchangeClock> clock = SteadyClock());
    // With the given transport (a fake in tests).
    ConfigExchange(ExchangeListener& listener, std::unique_ptr<net::FrameTransport> transport,
                   RequestTiming timing = {}, std::shared_ptr<ExchangeClock> clock = SteadyClock());
    ~ConfigExchange();
    ConfigExchange(const ConfigExchange&) = delete;
    ConfigExchange& operator=(const ConfigExchange&) = delete;

    // Starts receiving. onReady runs on the receiver thread whenever datagrams
    // start to wait; it must only arrange for deliver() to run on the owning
    // thread. False when the transport cannot receive at all.
    [[nodiscard]] bool start(std::function<void()> onReady = {});
    // Stops receiving and closes every socket; idempotent. No listener call
    // comes from the receiver side afterwards.
    void shutdown();

    void refreshAdapterSlots(std::span<const net::HostAddress> addresses);

    // One search request; its replies reach onSearchReply and handlers.reply
    // until it ends. A search that was listing ends first, superseded (a handler
    // told so must not search again). The number names it for forgetSearch().
    // A search that continues the last one (its next round) also hears what
    // came since the last one was sent; any other only what comes after its own.
    uint64_t search(SearchWindow window = SearchWindow(), SearchHandlers handlers = {},
                    bool continuesLast = false);
    // The listing search listens by this window from now on, its quiet counted
    // from its last reply (or its send) as before; nothing when it no longer lists.
    void resizeSearch(uint64_t search, SearchWindow window);
    // The search's handlers are never called again (their owner goes away); the
    // search itself goes on listing for the listener.
    void forgetSearch(uint64_t search);
    // Ends the listing search now (onSearchEnded); nothing when none lists.
    void endSearch();
    [[nodiscard]] bool searching() const { return m_search.has_value(); }
    // settle: this read's own settle time instead of the exchange's.
    RequestId readNetRecord(const Mac& mac, RequestDone done = {},
                            std::optional<std::chrono::milliseconds> settle = std::nullopt);
    RequestId writeNetRecord(const Mac& mac, const NetParamRecord& record, RequestDone done = {});
    RequestId readDeviceParams(const Mac& mac, RequestDone done = {},
                               std::optional<std::chrono::milliseconds> settle = std::nullopt);
    RequestId writeDeviceParams(const Mac& mac, const DeviceParamStore& store,
                                RequestDone done = {});
    // No reply of their own: whether they took is learned by searching.
    void factoryReset(const Mac& mac);
    void writeMac(const Mac& mac, const Mac& newMac);
    // Searches once a second until the module answers a search (the outcome's
    // reply is its DeviceEntry) or the time is up. Its replies are not listed.
    RequestId awaitModule(const Mac& mac, std::chrono::milliseconds within, RequestDone done = {});
    // Takes a waiting request out: nothing more is sent for it, its completion
    // never runs and the listener hears of no end. For an owner that goes away
    // first, also from another request's completion.
    void cancel(RequestId id);

    // Decodes and routes the datagrams waiting, in arrival order, then ends or
    // resends the requests whose time is up by the clock. With a budget (on the
    // same clock) it stops once the budget is spent, so a window can paint and
    // take input between slices, and returns true when datagrams still wait.
    bool deliver(std::optional<std::chrono::microseconds> budget = std::nullopt);
    // Blocks until a datagram waits, wake() is called or until passes (the
    // command line's loop).
    void waitForDatagrams(Clock::time_point until);
    // Any thread: ends the current or next waitForDatagrams, for work of its
    // own that ended (a Modbus-TCP check's result).
    void wake() { m_inbox.wake(); }
    // When deliver() must next run even if nothing arrives.
    [[nodiscard]] std::optional<Clock::time_point> nextDeadline() const;
    [[nodiscard]] bool waiting(RequestId id) const;

    // The exchange's time: operations read it here, never on a clock of their own.
    [[nodiscard]] Clock::time_point now() const { return m_clock->now(); }
    ExchangeClock& clock() { return *m_clock; }

    net::FrameTransport& transport() { return *m_transport; }
    const net::FrameTransport& transport() const { return *m_transport; }

private:
    RequestId request(RequestKind kind, const Mac& mac, std::vector<uint8_t> frame,
                      RequestDone done, std::optional<RequestTiming> timing = std::nullopt);
    std::optional<RequestTiming> settling(std::optional<std::chrono::milliseconds> settle) const;
    void endSearch(bool superseded);
    void send(std::span<const uint8_t> frame);
    void route(const net::ReceivedDatagram& datagram, Clock::time_point now);
    // A request ends: the listener and its completion hear of it.
    void end(const PendingRequest& request);
    void expire(Clock::time_point now);

    struct Search {
        SearchWindow window;
        SearchHandlers handlers;
        uint64_t number = 0;
        Clock::time_point sent;
        Clock::time_point lastReply;
        uint64_t kernelDropsBefore = 0;
        // Datagrams received before the request went out (by the inbox's
        // count) answer an earlier one; those received before its time was
        // up are still its own, however late they are routed.
        uint64_t receivedBefore = 0;
        std::optional<uint64_t> receivedByEnd;
        Clock::time_point end() const;
    };

    ExchangeListener& m_listener;
    std::shared_ptr<ExchangeClock> m_clock;
    std::unique_ptr<net::FrameTransport> m_transport;
    net::ThreadOwner m_owner;
    DatagramInbox m_inbox;
    std::deque<net::ReceivedDatagram> m_taken; // taken from the inbox, not yet routed
    PendingRequests m_pending;
    std::unordered_map<RequestId, RequestDone> m_done;
    // Taken out as due and not yet ended (cancel() still takes them out).
    std::vector<RequestId> m_ending;
    uint64_t m_searches = 0;
    uint64_t m_lastReceivedBefore = 0; // the last search's receivedBefore
    uint64_t m_routed = 0;             // datagrams routed: the number of the next one
    std::optional<Search> m_search;    // the search listing its replies
};

} // namespace velqor::exchange
