// Drives the exchange on the fake transport with a sequence of steps read from
// the input: requests to three modules, replies (well formed for any of them or
// a stranger, or raw bytes), duplicates, cancels, searches and the passing of
// time, and completions that cancel, send or deliver again from inside. Checks
// the pairing's promises: every request ends once (never after a cancel), an
// answer is a reply of its kind from its own MAC, and nothing waits forever.

#include "FakeClock.h"

#include "ConfigExchange.h"
#include "FrameTransport.h"

#include "ByteReader.h"
#include "ConfigFrame.h"
#include "ModuleSide.h"
#include "ParamBlock.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace {

using namespace velqor;
using namespace velqor::exchange;
using namespace std::chrono_literals;

void Require(bool condition) {
    if (!condition)
        std::abort();
}

// Every step of time is a multiple of this. The exchange runs on a fake clock
// that only the input moves, so an input always takes the same path.
constexpr std::chrono::milliseconds TICK{10};
// Requests per input: enough for every pairing, few enough to check each one
// after every step.
constexpr size_t MAX_REQUESTS = 24;
// Steps per input: longer inputs find nothing new, only run slower.
constexpr size_t MAX_STEPS = 256;
constexpr int MAX_NESTING = 3;

const std::array<Mac, 4> MACS{
    Mac{0x02, 0, 0, 0, 0, 0x01}, Mac{0x02, 0, 0, 0, 0, 0x02}, Mac{0x02, 0, 0, 0, 0, 0x03},
    Mac{0x02, 0, 0, 0, 0, 0x99}, // a stranger's: never asked
};

// The MAC a reply speaks for; none for a reply that carries nothing taken.
std::optional<Mac> SpeaksFor(const Reply& reply) {
    return std::visit(
        [](const auto& r) -> std::optional<Mac> {
            if constexpr (std::is_same_v<std::decay_t<decltype(r)>, UnhandledReply>)
                return std::nullopt;
            else
                return r.mac;
        },
        reply);
}

// The only kind of request each reply can answer.
std::optional<RequestKind> AnswerOf(const Reply& reply) {
    if (std::holds_alternative<DeviceEntry>(reply))
        return RequestKind::AwaitModule;
    if (std::holds_alternative<ReadNetReply>(reply))
        return RequestKind::ReadNet;
    if (std::holds_alternative<WriteNetResult>(reply))
        return RequestKind::WriteNet;
    if (const auto* params = std::get_if<DeviceParamReply>(&reply))
        return params->kind == DeviceParamReplyKind::ReadCompleted ? RequestKind::ReadDeviceParams
                                                                   : RequestKind::WriteDeviceParams;
    return std::nullopt;
}

void RequireAnswers(const Reply& reply, RequestKind kind, const Mac& mac) {
    Require(SpeaksFor(reply) == mac && AnswerOf(reply) == kind);
}

// The wire as the exchange sees it, without the test transport's record of
// every frame sent (nothing here reads it back: each copy was a cost per send).
class Wire final : public net::FrameTransport {
public:
    bool start(net::DatagramBatchHandler onBatch) override {
        m_onBatch = std::move(onBatch);
        return true;
    }
    void refreshAdapterSlots(std::span<const net::HostAddress>) override {}
    void broadcastFrame(std::span<const uint8_t>) override {}
    void shutdown() override { m_onBatch = nullptr; }
    void resumeReceiving() override {}
    std::vector<std::string> boundInterfaceNames() const override { return {"lo"}; }
    bool receiving() const override { return bool(m_onBatch); }
    uint64_t kernelDrops() const override { return 0; }
    int receiveQueueBytes() const override { return 0; }

    // One datagram handed over as the receiver thread would.
    void receive(std::span<const uint8_t> datagram) {
        if (!m_onBatch)
            return;
        std::vector<net::ReceivedDatagram> batch(1);
        batch[0].bytes.assign(datagram.begin(), datagram.end());
        batch[0].sender = net::Endpoint{0x7F000001, 1901};
        batch[0].interfaceIndex = 1;
        (void)m_onBatch(std::move(batch));
    }

private:
    net::DatagramBatchHandler m_onBatch;
};

struct Tracked {
    RequestKind kind = RequestKind::ReadNet;
    Mac mac{};
    int maxAttempts = 1;
    bool cancelled = false;
    bool ended = false;     // the listener heard of its end
    bool completed = false; // its completion ran
};

class Run : public ExchangeListener {
public:
    explicit Run(ByteReader& input) : m_input(input) {
        const uint8_t setup = m_input.u8();
        m_timing.replyTimeout = (setup & 1) ? 5 * TICK : 10 * TICK;
        m_timing.retries = (setup >> 1) & 3;
        m_timing.settle = (setup & 8) ? 3 * TICK : 0ms;
        auto wire = std::make_unique<Wire>();
        m_wire = wire.get();
        m_exchange = std::make_unique<ConfigExchange>(*this, std::move(wire), m_timing, m_clock);
        Require(m_exchange->start());
        const net::HostAddress lo{0x7F000001, "lo", true};
        m_exchange->refreshAdapterSlots(std::span(&lo, 1));
    }

    // The invariants are checked in the callbacks and at the end, not after
    // every step: a request lost or ended twice is caught all the same.
    void steps() {
        // A read past the end stops the reader where it was.
        for (size_t n = 0; n < MAX_STEPS && m_input.ok() && m_input.remaining() > 0; ++n)
            step();
        check();
    }

    // Time runs on until nothing is left to wait for: every request has ended.
    void drain() {
        for (int round = 0; round < 1024; ++round) {
            const auto deadline = m_exchange->nextDeadline();
            if (!deadline)
                break;
            // To the first whole tick at or after the deadline, in one step.
            if (const auto left = *deadline - m_clock->now(); left > left.zero())
                m_clock->advance(TICK * ((left + TICK - 1ns) / TICK));
            m_exchange->deliver();
        }
        check();
        Require(!m_exchange->nextDeadline());
        for (const Tracked& request : m_requests)
            Require(request.cancelled || (request.ended && request.completed));
    }

    // ExchangeListener
    void onRequestEnded(const RequestOutcome& outcome) override {
        Require(outcome.id >= 1 && outcome.id <= m_requests.size());
        Tracked& request = m_requests[outcome.id - 1];
        Require(!request.ended && !request.cancelled);
        Require(!m_exchange->waiting(outcome.id));
        request.ended = true;
        Require(outcome.kind == request.kind && outcome.mac == request.mac);
        Require(outcome.attempts >= 1 && outcome.attempts <= request.maxAttempts);
        if (outcome.reply)
            RequireAnswers(*outcome.reply, request.kind, request.mac);
        else
            Require(outcome.disagreeing.empty());
        for (const Reply& other : outcome.disagreeing) {
            RequireAnswers(other, request.kind, request.mac);
            Require(other != *outcome.reply);
        }
    }
    void onUnansweredReply(const Reply&, const Arrival&) override {}

private:
    size_t pick(size_t count) { return count == 0 ? 0 : m_input.u8() % count; }

    void step() {
        switch (m_input.u8() % 10) {
        case 0:
            request(m_input.u8());
            break;
        case 1:
            if (!m_ids.empty())
                cancel(m_ids[pick(m_ids.size())]);
            break;
        case 2:
            receive(wellFormedReply());
            break;
        case 3:
            receive(rawDatagram());
            break;
        case 4:
            if (!m_last.empty())
                m_wire->receive(m_last); // the same datagram again
            break;
        case 5:
            m_exchange->deliver();
            break;
        case 6:
            m_clock->advance(TICK * (m_input.u8() % 32));
            m_exchange->deliver();
            break;
        case 7: {
            const uint8_t window = m_input.u8();
            (void)m_exchange->search({TICK * (window & 7), TICK * ((window >> 3) & 31)});
            break;
        }
        case 8:
            m_exchange->endSearch();
            break;
        case 9: // a batch of several datagrams at once, each a copy of the last
            for (int copies = m_input.u8() % 4; copies > 0 && !m_last.empty(); --copies)
                m_wire->receive(m_last);
            break;
        }
    }

    // The choice says what to ask, of whom, and what its completion does.
    void request(uint8_t choice) {
        if (m_requests.size() >= MAX_REQUESTS)
            return;
        const Mac& mac = MACS[choice % 3];
        const uint8_t action = m_input.u8();
        const auto kind = static_cast<RequestKind>((choice / 3) % 5);
        const size_t index = m_requests.size();
        m_requests.push_back(Tracked{kind, mac, m_timing.retries + 1});
        // One word for index and action: with this, small enough to be held
        // inside the function object, not allocated per request.
        const uint64_t packed = index << 8 | action;
        RequestDone done = [this, packed](const RequestOutcome& outcome) {
            completed(packed >> 8, outcome, static_cast<uint8_t>(packed));
        };
        RequestId id = 0;
        switch (kind) {
        case RequestKind::ReadNet:
            id = m_exchange->readNetRecord(mac, std::move(done));
            break;
        case RequestKind::WriteNet:
            id = m_exchange->writeNetRecord(mac, NetParamRecord{}, std::move(done));
            break;
        case RequestKind::ReadDeviceParams:
            id = m_exchange->readDeviceParams(mac, std::move(done));
            break;
        case RequestKind::WriteDeviceParams:
            id = m_exchange->writeDeviceParams(mac, DeviceParamStore{}, std::move(done));
            break;
        case RequestKind::AwaitModule: {
            const auto within = std::chrono::milliseconds(1000 * (1 + action % 3));
            m_requests.back().maxAttempts = 1 + action % 3;
            id = m_exchange->awaitModule(mac, within, std::move(done));
            break;
        }
        }
        Require(id == index + 1); // ids count up from 1, one per request
        m_ids.push_back(id);
    }

    void completed(size_t index, const RequestOutcome& outcome, uint8_t action) {
        Tracked& tracked = m_requests[index];
        Require(outcome.id == index + 1);
        // The listener heard first; the completion runs once, never after a cancel.
        Require(tracked.ended && !tracked.completed && !tracked.cancelled);
        tracked.completed = true;
        Require(!m_exchange->waiting(outcome.id));
        if (m_nesting >= MAX_NESTING)
            return;
        ++m_nesting;
        switch ((action >> 2) % 4) {
        case 1: // an owner going away cancels another of its requests
            if (!m_ids.empty())
                cancel(m_ids[(action >> 4) % m_ids.size()]);
            break;
        case 2: // the next step of an operation
            request(static_cast<uint8_t>(action >> 4));
            break;
        case 3: // a modal box's event loop
            m_exchange->deliver();
            break;
        default:
            break;
        }
        --m_nesting;
    }

    void cancel(RequestId id) {
        Tracked& tracked = m_requests[id - 1];
        if (!tracked.ended)
            tracked.cancelled = true;
        m_exchange->cancel(id);
        Require(!m_exchange->waiting(id));
    }

    // A reply as a module builds it, for one of the three modules or a stranger.
    std::vector<uint8_t> wellFormedReply() {
        const uint8_t choice = m_input.u8();
        const uint8_t value = m_input.u8();
        const Mac& mac = MACS[choice % 4];
        switch ((choice / 4) % 6) {
        case 0: {
            const uint8_t name[] = {'m', value};
            return EncodeSearchReply(0xC0A80000u + value, mac, value, name);
        }
        case 1: {
            NetParamRecord record;
            record.bytes.fill(value);
            return EncodeReadNetReply(mac, record);
        }
        case 2:
            return EncodeWriteNetResult(mac, value & 1);
        case 3: {
            DeviceParamStore store;
            store.tempUpper = value;
            return EncodeDeviceParamReply(
                mac, BuildParamReadReplyBlock(StandardDeviceParamList(), store));
        }
        case 4:
            return EncodeDeviceParamWriteAck(mac);
        default:
            return EncodeModuleAck(value % 2 ? CMD_FACTORY_RESET : CMD_WRITE_MAC, mac);
        }
    }

    // Bytes from the input; the flags may seal the checksum and put a known MAC
    // in, so that damaged replies get as far as the pairing.
    std::vector<uint8_t> rawDatagram() {
        const uint8_t flags = m_input.u8();
        const size_t size =
            std::min<size_t>(m_input.u16be() % (MAX_DATAGRAM + 1), m_input.remaining());
        const auto bytes = m_input.bytes(size);
        std::vector<uint8_t> datagram(bytes.begin(), bytes.end());
        if ((flags & 1) && datagram.size() >= ADDRESSED_FRAME_MIN_SIZE) {
            const Mac& mac = MACS[(flags >> 1) % 4];
            std::copy(mac.begin(), mac.end(), datagram.begin() + FRAME_MAC_OFFSET);
        }
        if ((flags & 8) && !datagram.empty())
            datagram[0] = LEAD_REPLY;
        if ((flags & 16) && datagram.size() >= MIN_FRAME_SIZE)
            datagram.back() =
                ByteSum(std::span(datagram).subspan(3, datagram.size() - MIN_FRAME_SIZE + 1));
        return datagram;
    }

    void receive(std::vector<uint8_t> datagram) {
        if (datagram.empty())
            return;
        m_last = std::move(datagram);
        m_wire->receive(m_last);
    }

    // Each request waits exactly while it has neither ended nor been cancelled.
    void check() {
        for (size_t i = 0; i < m_requests.size(); ++i) {
            const Tracked& request = m_requests[i];
            Require(m_exchange->waiting(i + 1) == (!request.ended && !request.cancelled));
            Require(request.ended == request.completed || m_nesting > 0);
        }
    }

    ByteReader& m_input;
    RequestTiming m_timing;
    std::shared_ptr<test::FakeClock> m_clock = std::make_shared<test::FakeClock>();
    Wire* m_wire = nullptr;
    std::unique_ptr<ConfigExchange> m_exchange;
    std::vector<Tracked> m_requests;
    std::vector<RequestId> m_ids;
    std::vector<uint8_t> m_last;
    int m_nesting = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ByteReader input(std::span(data, size));
    Run run(input);
    run.steps();
    run.drain();
    return 0;
}
