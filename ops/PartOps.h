#pragma once
// Reading and writing one part of a module's settings (its network record or
// its device parameters), each an object with one completion:
//   ReadOp   reads it; answers that disagree fail it (two modules on one MAC).
//   WriteOp  writes it and reads it back: the read-back decides the outcome.
//   UpdateOp reads it, applies a change, and writes when that changes anything.
// An operation that goes away first cancels what it waits for; its completion
// may destroy it.

#include "FieldChanges.h"
#include "Outcome.h"

#include "ConfigExchange.h"

#include "DeviceParams.h"
#include "NetParamRecord.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velqor::ops {

enum class Part { Net, Device };

// What a module holds of one part; only the part's own members count.
struct PartValues {
    NetParamRecord record;         // Part::Net
    DeviceParamStore store;        // Part::Device
    std::vector<int32_t> reported; // Part::Device: the parameters the module sent

    // Every parameter of the catalogue was reported: a write carries them all,
    // so none may be a value from elsewhere.
    [[nodiscard]] bool complete() const;
    // The record keys of the catalogue's parameters the module did not send.
    [[nodiscard]] std::vector<std::string> missing() const;
};

struct AnswerPolicy {
    // Answers that disagree take the first instead of failing (--force).
    bool takeFirst = false;
    // Told each time takeFirst went past answers that disagree, with the failure
    // they would have been (SharedMac: its step and fields).
    std::function<void(const Outcome& passedOver)> tookFirst;
    // A read's settle time instead of the exchange's (ModbusChecks: a MAC the
    // search just heard at one address alone).
    std::optional<std::chrono::milliseconds> readSettle;
};

class ReadOp {
public:
    using Done = std::function<void(const Outcome&, const PartValues&)>;
    ReadOp(exchange::ConfigExchange& exchange, Part part, const Mac& mac, Done done,
           AnswerPolicy policy = {});
    ~ReadOp();
    ReadOp(const ReadOp&) = delete;
    ReadOp& operator=(const ReadOp&) = delete;
    void start();

private:
    void ended(const exchange::RequestOutcome& outcome);

    exchange::ConfigExchange& m_exchange;
    Part m_part;
    Mac m_mac;
    Done m_done;
    AnswerPolicy m_policy;
    std::optional<exchange::RequestId> m_waiting;
};

// How a write went, besides its outcome.
struct WriteResult {
    Outcome outcome;
    PartValues readBack;              // what the module holds now, when it answered
    bool acknowledgementLost = false; // no acknowledgement, yet the read-back decided
    bool notReadBack = false;         // acknowledged, but the read-back got no answer

    // Whether readBack is what the module holds now: it answered the read-back
    // alone, so its values are this module's.
    [[nodiscard]] bool readBackTrusted() const;
};

class WriteOp {
public:
    using Done = std::function<void(const WriteResult&)>;
    WriteOp(exchange::ConfigExchange& exchange, Part part, const Mac& mac, PartValues wanted,
            Done done, AnswerPolicy policy = {});
    ~WriteOp();
    WriteOp(const WriteOp&) = delete;
    WriteOp& operator=(const WriteOp&) = delete;
    void start();

private:
    void acknowledged(const exchange::RequestOutcome& outcome);
    void readBack(const Outcome& outcome, const PartValues& values);
    void finish(WriteResult result);

    exchange::ConfigExchange& m_exchange;
    Part m_part;
    Mac m_mac;
    PartValues m_wanted;
    Done m_done;
    AnswerPolicy m_policy;
    std::optional<exchange::RequestId> m_waiting;
    std::unique_ptr<ReadOp> m_read;
    std::optional<uint8_t> m_refusedStatus; // the acknowledgement said no
    bool m_acknowledgementLost = false;
};

struct UpdateOptions {
    bool dryRun = false; // read and compare only
    AnswerPolicy policy;
    // Told just before the write is sent, so a front end says "writing" only
    // for a write that happens.
    std::function<void()> writing;
};

// How an update went: what it read, what changed, and the write's result.
struct UpdateResult {
    Outcome outcome;
    PartValues before;
    std::vector<FieldChange> changes; // empty: the module already held the values
    bool written = false;
    bool acknowledgementLost = false;
    bool notReadBack = false;
    PartValues after; // the read-back, once written
};

class UpdateOp {
public:
    using Change = std::function<void(PartValues&)>;
    using Done = std::function<void(const UpdateResult&)>;
    UpdateOp(exchange::ConfigExchange& exchange, Part part, const Mac& mac, Change change,
             Done done, UpdateOptions options = {});
    ~UpdateOp();
    UpdateOp(const UpdateOp&) = delete;
    UpdateOp& operator=(const UpdateOp&) = delete;
    void start();

private:
    void read(const Outcome& outcome, const PartValues& values);
    void written(const WriteResult& result);
    void finish();

    exchange::ConfigExchange& m_exchange;
    Part m_part;
    Mac m_mac;
    Change m_change;
    Done m_done;
    UpdateOptions m_options;
    UpdateResult m_result;
    std::unique_ptr<ReadOp> m_read;
    std::unique_ptr<WriteOp> m_write;
};

// Whether a read's values may still be shown: it ended done, or two modules
// answered for the MAC and the values are the first answer's (shown with a
// warning; nothing is written from them).
[[nodiscard]] bool ReadValuesShowable(const Outcome& read);

// Nothing answered a module's first read: it is not there, and its other part
// is not tried either.
[[nodiscard]] bool SilentAtRead(const Outcome& outcome);

// The fields in which b differs from a, as record keys.
[[nodiscard]] std::vector<std::string> DifferingFields(Part part, const PartValues& a,
                                                       const PartValues& b);

} // namespace velqor::ops
