#pragma once
// Requests waiting for their reply: which reply answers which request, when a
// request is sent again and when it has failed. No I/O: the caller sends the
// frames and says what time it is.

#include "ExchangeClock.h"
#include "Mac.h"
#include "Reply.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace velqor::exchange {

// Requests that a module answers with a reply of their own, and the wait for a
// module to answer a search (after a reset or a new MAC, which have no reply).
enum class RequestKind { ReadNet, WriteNet, ReadDeviceParams, WriteDeviceParams, AwaitModule };

// "network parameter read", ... as messages name them.
std::string_view RequestKindName(RequestKind kind);

struct RequestTiming {
    std::chrono::milliseconds replyTimeout{1000}; // per attempt
    int retries = 2;                              // sends after the first
    // How long a request keeps listening after its answer for other answers from
    // the same MAC that disagree with it (a forger, or two modules sharing a
    // MAC); zero ends it at its first answer.
    std::chrono::milliseconds settle{0};
};

using RequestId = uint64_t;

struct PendingRequest {
    RequestId id = 0;
    RequestKind kind = RequestKind::ReadNet;
    Mac mac{};
    std::vector<uint8_t> frame;
    RequestTiming timing;
    int attempts = 1; // sends so far
    Clock::time_point deadline;
    std::optional<Reply> answer;    // the first answer, while it settles
    std::vector<Reply> disagreeing; // later answers that differ from it, once each
};

// True when the reply is the answer a request of this kind to this module waits
// for: same command, same MAC, and for device parameters the same operation. A
// search reply from the module answers the wait for it.
[[nodiscard]] bool Answers(const Reply& reply, RequestKind kind, const Mac& mac);

class PendingRequests {
public:
    explicit PendingRequests(RequestTiming timing = {}) : m_timing(timing) {}

    // Remembers a request just sent; its first deadline is one reply time-out away.
    // Without a timing of its own it takes the table's.
    RequestId add(RequestKind kind, const Mac& mac, std::vector<uint8_t> frame,
                  Clock::time_point now, std::optional<RequestTiming> timing = std::nullopt);

    struct Taken {
        bool matched = false;                // the reply belongs to a request
        std::optional<PendingRequest> ended; // ...and ends it now (its answer set)
    };
    // What the reply does: it answers the oldest request of its kind to its module
    // that waits (ending it, or starting its settle time), or it is another answer
    // to one that settles (kept when it disagrees).
    [[nodiscard]] Taken take(const Reply& reply, Clock::time_point now);
    // Takes a waiting request out without an answer; false when it is not waiting.
    bool cancel(RequestId id);

    struct Due {
        std::vector<PendingRequest> resend;  // time is up, attempts left: send again
        std::vector<PendingRequest> expired; // time is up, none left: taken out
        std::vector<PendingRequest> settled; // answered, settle time over: taken out
    };
    // Requests whose deadline has passed. Those to resend stay in the table with
    // one more attempt counted and a new deadline.
    [[nodiscard]] Due takeDue(Clock::time_point now);

    [[nodiscard]] std::optional<Clock::time_point> nextDeadline() const;
    [[nodiscard]] bool contains(RequestId id) const;
    [[nodiscard]] bool empty() const { return m_pending.empty(); }

    const RequestTiming& timing() const { return m_timing; }

private:
    RequestTiming m_timing;
    RequestId m_nextId = 1;
    std::vector<PendingRequest> m_pending; // oldest first
};

} // namespace velqor::exchange
