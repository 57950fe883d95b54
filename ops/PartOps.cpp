/*
 * Reads, writes and updates one part of a module's settings, the net record or the device
 * parameters. UpdateOp reads the values, lets the caller change a copy and, if something differs,
 * hands it to WriteOp, which sends the write and then reads back through a ReadOp to judge what
 * the module really holds. Each operation reports through a completion that is moved out of the
 * object before the call, since that call may destroy the operation. Destroying an operation
 * cancels the request it still waits for.
 */
#include "PartOps.h"

#include "AnswerDifferences.h"

#include "ParamBlock.h"

#include <algorithm>
#include <utility>

namespace velqor::ops {

using exchange::RequestOutcome;

bool PartValues::complete() const {
    return missing().empty();
}

// The keys come in the order of DEVICE_PARAMS, not in the order the module reported them.
std::vector<std::string> PartValues::missing() const {
    std::vector<std::string> keys;
    for (const DeviceParamInfo& param : DEVICE_PARAMS)
        if (std::find(reported.begin(), reported.end(), param.id) == reported.end())
            keys.emplace_back(param.key);
    return keys;
}

// A failure that names fields comes from a comparison with values read back, so a Refused with
// fields counts and a Refused after a silent read-back does not. SharedMac names fields too and
// must be ruled out by itself.
bool WriteResult::readBackTrusted() const {
    // Answers that disagree hold no one module's values; no answer holds none.
    return !notReadBack && outcome.failure != Failure::SharedMac &&
           (outcome.done() || !outcome.fields.empty());
}

// On SharedMac the read still hands over the values of the reply it compared the others with.
bool ReadValuesShowable(const Outcome& read) {
    return read.done() || read.failure == Failure::SharedMac;
}

// The step matters: silence after a write ends with NoReply as well, but at Step::ReadBack, when
// the module may already have changed.
bool SilentAtRead(const Outcome& outcome) {
    return outcome.failure == Failure::NoReply && outcome.step == Step::Read;
}

std::vector<std::string> DifferingFields(Part part, const PartValues& a, const PartValues& b) {
    const std::vector<FieldChange> changes =
        part == Part::Net ? NetChanges(a.record, b.record)
                          : DeviceChanges(a.store, a.reported, b.store, b.reported);
    std::vector<std::string> fields;
    for (const FieldChange& change : changes)
        fields.push_back(change.field);
    return fields;
}

namespace {

// Answers that disagree fail the step unless the first is to be taken (and the
// policy told so); the fields they differ in go with the failure.
std::optional<Outcome> Disagreement(const RequestOutcome& outcome, Step step,
                                    const AnswerPolicy& policy) {
    // Callers check outcome.reply first, as it is dereferenced below. Each other reply is compared
    // with that one, and a field that differs in several replies is named once. With takeFirst the
    // result is empty, so the caller goes on as if the answers had agreed.
    if (outcome.disagreeing.empty())
        return std::nullopt;
    Outcome failed = Outcome::Fail(Failure::SharedMac, step);
    for (const Reply& other : outcome.disagreeing)
        for (std::string& field : ops::DifferingFields(*outcome.reply, other))
            if (std::find(failed.fields.begin(), failed.fields.end(), field) == failed.fields.end())
                failed.fields.push_back(std::move(field));
    if (!policy.takeFirst)
        return failed;
    if (policy.tookFirst)
        policy.tookFirst(failed);
    return std::nullopt;
}

// Fills the half that the reply's type belongs to; a reply of another type leaves the values at
// their defaults.
PartValues ValuesOf(const Reply& reply) {
    PartValues values;
    if (const auto* net = std::get_if<ReadNetReply>(&reply)) {
        values.record = net->record;
    } else if (const auto* params = std::get_if<DeviceParamReply>(&reply)) {
        ApplyParamElements(params->elements, values.store);
        values.reported = ElementIds(params->elements);
    }
    return values;
}

// The device parameters as a write sends them: every one.
PartValues AsWritten(Part part, PartValues values) {
    // The ids the caller's values came with are replaced by the full list, because readBack()
    // passes them to the comparison with what the module reports.
    if (part == Part::Device) {
        values.reported.clear();
        for (const DeviceParamInfo& param : DEVICE_PARAMS)
            values.reported.push_back(param.id);
    }
    return values;
}

} // namespace

ReadOp::ReadOp(exchange::ConfigExchange& exchange, Part part, const Mac& mac, Done done,
               AnswerPolicy policy)
    : m_exchange(exchange), m_part(part), m_mac(mac), m_done(std::move(done)), m_policy(policy) {}

ReadOp::~ReadOp() {
    // The request's callback holds a bare pointer to this operation, so it must not outlive it.
    if (m_waiting)
        m_exchange.cancel(*m_waiting);
}

void ReadOp::start() {
    auto ended = [this](const RequestOutcome& outcome) { this->ended(outcome); };
    m_waiting = m_part == Part::Net
                    ? m_exchange.readNetRecord(m_mac, ended, m_policy.readSettle)
                    : m_exchange.readDeviceParams(m_mac, ended, m_policy.readSettle);
}

void ReadOp::ended(const RequestOutcome& outcome) {
    // Reset before the completion runs: if that destroys the operation, the destructor must find
    // no request left to cancel.
    m_waiting.reset();
    const Done done = std::move(m_done);
    if (!outcome.reply)
        return done(Outcome::Unconfirmed(Step::Read), {});
    if (auto failed = Disagreement(outcome, Step::Read, m_policy))
        return done(*failed, ValuesOf(*outcome.reply));
    done(Outcome{}, ValuesOf(*outcome.reply));
}

WriteOp::WriteOp(exchange::ConfigExchange& exchange, Part part, const Mac& mac, PartValues wanted,
                 Done done, AnswerPolicy policy)
    : m_exchange(exchange), m_part(part), m_mac(mac), m_wanted(AsWritten(part, std::move(wanted))),
      m_done(std::move(done)), m_policy(policy) {}

WriteOp::~WriteOp() {
    if (m_waiting)
        m_exchange.cancel(*m_waiting);
}

void WriteOp::start() {
    auto acknowledged = [this](const RequestOutcome& outcome) { this->acknowledged(outcome); };
    m_waiting = m_part == Part::Net
                    ? m_exchange.writeNetRecord(m_mac, m_wanted.record, acknowledged)
                    : m_exchange.writeDeviceParams(m_mac, m_wanted.store, acknowledged);
}

void WriteOp::acknowledged(const RequestOutcome& outcome) {
    m_waiting.reset();
    // Three cases go on to the read-back: a lost acknowledgement, a refusing status and a plain
    // acknowledgement. Disagreeing answers end the write here, unless the policy takes the first.
    // The status is looked at for net writes alone; a device write that was not taken shows up as
    // differing fields.
    if (!outcome.reply) {
        // It may have been taken and only the acknowledgement lost.
        m_acknowledgementLost = true;
    } else if (auto failed = Disagreement(outcome, Step::Write, m_policy)) {
        // Whether it was taken cannot be told from answers that disagree.
        return finish({*failed, {}, false, false});
    } else if (const auto* result = std::get_if<WriteNetResult>(&*outcome.reply);
               result && result->status != 1) {
        // Refused, or a forger says so: the read-back tells.
        m_refusedStatus = result->status;
    }
    m_read = std::make_unique<ReadOp>(
        m_exchange, m_part, m_mac,
        [this](const Outcome& read, const PartValues& values) { readBack(read, values); },
        m_policy);
    m_read->start();
}

void WriteOp::readBack(const Outcome& read, const PartValues& values) {
    WriteResult result{Outcome{}, values, m_acknowledgementLost, false};
    // With no read-back, what is known of the write decides. A lost acknowledgement means nothing
    // was heard at all, while a refusing status is still an answer and is reported as Refused at
    // Step::Write.
    if (read.failure == Failure::NoReply) {
        if (m_acknowledgementLost) {
            result.outcome = Outcome::Unconfirmed(Step::ReadBack);
        } else if (m_refusedStatus) {
            result.outcome = Outcome::Fail(Failure::Refused, Step::Write);
            result.outcome.status = *m_refusedStatus;
        } else {
            // An acknowledgement alone confirms nothing: a forger may have sent it.
            result.notReadBack = true;
            result.outcome = Outcome::Unconfirmed(Step::ReadBack);
        }
        return finish(std::move(result));
    }
    // The read's failure is kept, but its step becomes ReadBack, so that it is not taken for a
    // failure before anything was sent.
    if (!read.done()) {
        result.outcome = read;
        result.outcome.step = Step::ReadBack;
        return finish(std::move(result));
    }
    // The values read back outweigh the acknowledgement. With status 2 and no differing field the
    // write is Done; with status 2 and two differing fields it is Refused, with the status and
    // both names. A lost acknowledgement with equal values is Done too, and the result still
    // carries the loss.
    std::vector<std::string> fields = DifferingFields(m_part, m_wanted, values);
    if (fields.empty())
        return finish(std::move(result));
    if (m_refusedStatus) {
        result.outcome = Outcome::Fail(Failure::Refused, Step::Write);
        result.outcome.status = *m_refusedStatus;
    } else {
        result.outcome = Outcome::Fail(Failure::ReadBackDiffers, Step::ReadBack);
    }
    result.outcome.fields = std::move(fields);
    finish(std::move(result));
}

void WriteOp::finish(WriteResult result) {
    const Done done = std::move(m_done);
    done(result);
}

UpdateOp::UpdateOp(exchange::ConfigExchange& exchange, Part part, const Mac& mac, Change change,
                   Done done, UpdateOptions options)
    : m_exchange(exchange), m_part(part), m_mac(mac), m_change(std::move(change)),
      m_done(std::move(done)), m_options(options) {}

// The read or write under way goes with the operation, and its own destructor cancels the request.
UpdateOp::~UpdateOp() = default;

void UpdateOp::start() {
    m_read = std::make_unique<ReadOp>(
        m_exchange, m_part, m_mac,
        [this](const Outcome& outcome, const PartValues& values) { read(outcome, values); },
        m_options.policy);
    m_read->start();
}

void UpdateOp::read(const Outcome& outcome, const PartValues& values) {
    // Kept on failure too, so that the caller can show what disagreeing answers held.
    m_result.before = values;
    m_result.outcome = outcome;
    if (!outcome.done())
        return finish();
    // Checked before the change is applied: a parameter not reported has no value from the module,
    // and writing the whole store would send one that was not read.
    if (m_part == Part::Device && !values.complete()) {
        // A write carries every parameter: none may be invented.
        m_result.outcome = Outcome::Fail(Failure::PartialParams, Step::Read);
        m_result.outcome.fields = values.missing();
        return finish();
    }
    PartValues wanted = values;
    m_change(wanted);
    m_result.changes = m_part == Part::Net ? NetChanges(values.record, wanted.record)
                                           : DeviceChanges(values.store, wanted.store);
    // The outcome is still that of the read, Done, and changes holds what a dry run would have
    // written.
    if (m_result.changes.empty() || m_options.dryRun)
        return finish();
    // Told just before a write is sent, so not for a dry run or an update that changes nothing.
    if (m_options.writing)
        m_options.writing();
    // This runs inside m_read's completion, so the write gets a member of its own and m_read stays
    // in place.
    m_write = std::make_unique<WriteOp>(
        m_exchange, m_part, m_mac, std::move(wanted),
        [this](const WriteResult& result) { written(result); }, m_options.policy);
    m_write->start();
}

void UpdateOp::written(const WriteResult& result) {
    // Replaces the read's Done, so the update succeeds only if the read-back confirmed the write.
    m_result.outcome = result.outcome;
    m_result.written = result.outcome.done();
    m_result.acknowledgementLost = result.acknowledgementLost;
    m_result.notReadBack = result.notReadBack;
    m_result.after = result.readBack;
    finish();
}

void UpdateOp::finish() {
    // The completion may destroy the operation, and its result with it.
    const Done done = std::move(m_done);
    const UpdateResult result = std::move(m_result);
    done(result);
}

} // namespace velqor::ops
