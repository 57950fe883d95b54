/*
 * Keeps sent requests in a vector in the order they were added and moves each through up to two
 * stages: waiting without an answer, then, if it has a settle time, listening on for differing
 * ones. take() advances an entry when a reply matches its kind and MAC; takeDue() handles those
 * whose deadline has come. One deadline field serves both stages, and whether answer is set tells
 * which stage it times. Times come from the caller, so both must be given the same clock.
 */
#include "PendingRequests.h"

#include <algorithm>
#include <optional>
#include <type_traits>
#include <variant>

namespace velqor::exchange {

std::string_view RequestKindName(RequestKind kind) {
    switch (kind) {
    case RequestKind::ReadNet:
        return "network parameter read";
    case RequestKind::WriteNet:
        return "network parameter write";
    case RequestKind::ReadDeviceParams:
        return "device parameter read";
    case RequestKind::WriteDeviceParams:
        return "device parameter write";
    case RequestKind::AwaitModule:
        return "search for";
    }
    return "request";
}

namespace {

// The one request a reply can answer: its kind and its module.
struct Answering {
    RequestKind kind;
    Mac mac;
};

// Maps the reply's type to the single request kind it can answer; device parameter replies share
// one type, so their kind field splits reads from writes. Other types give nullopt, which take()
// and Answers() treat as no match.
std::optional<Answering> AnsweringOf(const Reply& reply) {
    return std::visit(
        [](const auto& r) -> std::optional<Answering> {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, DeviceEntry>)
                return Answering{RequestKind::AwaitModule, r.mac};
            else if constexpr (std::is_same_v<R, ReadNetReply>)
                return Answering{RequestKind::ReadNet, r.mac};
            else if constexpr (std::is_same_v<R, WriteNetResult>)
                return Answering{RequestKind::WriteNet, r.mac};
            else if constexpr (std::is_same_v<R, DeviceParamReply>)
                return Answering{r.kind == DeviceParamReplyKind::ReadCompleted
                                     ? RequestKind::ReadDeviceParams
                                     : RequestKind::WriteDeviceParams,
                                 r.mac};
            else
                return std::nullopt;
        },
        reply);
}

} // namespace

bool Answers(const Reply& reply, RequestKind kind, const Mac& mac) {
    const auto answering = AnsweringOf(reply);
    return answering && answering->kind == kind && answering->mac == mac;
}

RequestId PendingRequests::add(RequestKind kind, const Mac& mac, std::vector<uint8_t> frame,
                               Clock::time_point now, std::optional<RequestTiming> timing) {
    const RequestId id = m_nextId++;
    const RequestTiming own = timing.value_or(m_timing);
    // Attempts start at 1 because the caller's first send is counted already.
    m_pending.push_back(PendingRequest{
        id, kind, mac, std::move(frame), own, 1, now + own.replyTimeout, std::nullopt, {}});
    return id;
}

bool PendingRequests::cancel(RequestId id) {
    const auto it = std::find_if(m_pending.begin(), m_pending.end(),
                                 [id](const PendingRequest& p) { return p.id == id; });
    if (it == m_pending.end())
        return false;
    m_pending.erase(it);
    return true;
}

PendingRequests::Taken PendingRequests::take(const Reply& reply, Clock::time_point now) {
    Taken taken;
    const auto answering = AnsweringOf(reply);
    if (!answering)
        return taken;
    // A request still waiting comes first: an answer for a new read is not a
    // second answer to the read before it. One pass finds both: a module heard
    // through ten slots answers each request ten times.
    auto waiting = m_pending.end();
    // Points into the vector, so nothing may be added or erased until it is used below.
    PendingRequest* settling = nullptr;
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (it->kind != answering->kind || it->mac != answering->mac)
            continue;
        // The vector is oldest first, so the first unanswered match is the oldest; a settling
        // match does not stop the pass, as a waiting one may follow.
        if (!it->answer) {
            waiting = it;
            break;
        }
        if (!settling)
            settling = &*it;
    }
    if (waiting != m_pending.end()) {
        taken.matched = true;
        waiting->answer = reply;
        if (waiting->timing.settle.count() <= 0) {
            // Moved out before the erase, which destroys the entry.
            taken.ended = std::move(*waiting);
            m_pending.erase(waiting);
        } else {
            waiting->deadline = now + waiting->timing.settle;
        }
        return taken;
    }
    if (settling) {
        taken.matched = true;
        // Answers A, B, A, B leave A in answer and B once in disagreeing; the deadline stays, so
        // repeats cannot prolong the settle time.
        const bool known = *settling->answer == reply ||
                           std::find(settling->disagreeing.begin(), settling->disagreeing.end(),
                                     reply) != settling->disagreeing.end();
        if (!known)
            settling->disagreeing.push_back(reply);
    }
    return taken;
}

PendingRequests::Due PendingRequests::takeDue(Clock::time_point now) {
    Due due;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->deadline > now) {
            ++it;
        } else if (it->answer) {
            // Tested before the retries, so an answered request is never sent again.
            due.settled.push_back(std::move(*it));
            it = m_pending.erase(it);
        } else if (it->attempts <= it->timing.retries) {
            // With 2 retries, attempts 1 and 2 pass the test and become 2 and 3; at 3 the request
            // expires, after three sends.
            ++it->attempts;
            it->deadline = now + it->timing.replyTimeout;
            due.resend.push_back(*it);
            ++it;
        } else {
            due.expired.push_back(std::move(*it));
            it = m_pending.erase(it);
        }
    }
    return due;
}

std::optional<Clock::time_point> PendingRequests::nextDeadline() const {
    if (m_pending.empty())
        return std::nullopt;
    // Requests may have their own timing, so the oldest need not be due first.
    return std::min_element(m_pending.begin(), m_pending.end(),
                            [](const PendingRequest& a, const PendingRequest& b) {
                                return a.deadline < b.deadline;
                            })
        ->deadline;
}

bool PendingRequests::contains(RequestId id) const {
    return std::any_of(m_pending.begin(), m_pending.end(),
                       [id](const PendingRequest& p) { return p.id == id; });
}

} // namespace velqor::exchange
