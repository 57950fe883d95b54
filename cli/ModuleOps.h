#pragma once
// The exchanges velqorctl has with modules, each a request and its answer:
// search, network record read/write, device parameters read/write, and the
// read-change-write-read-back of one part of a module's settings.

#include "CliError.h"
#include "FieldChanges.h"
#include "JsonFile.h"
#include "ModuleLink.h"

#include "DeviceParams.h"
#include "Discovery.h"
#include "Mac.h"
#include "NetParamRecord.h"

#include <chrono>
#include <span>
#include <string>
#include <vector>

namespace velqor::cli {

using ops::DeviceChanges;
using ops::FieldChange;
using ops::NetChanges;

struct FoundModule {
    DeviceEntry entry;
    std::vector<std::string> adapters; // interfaces it answered through
    bool sharedMac = false;            // another entry answered with the same MAC
};

struct SearchResult {
    // One entry per MAC and address: two modules that answer with one MAC are
    // two entries, both marked. Sorted by address, then MAC.
    std::vector<FoundModule> modules;
    int rounds = 0;
    bool interrupted = false;
    // Replies the kernel dropped for a full receive queue, over every round.
    uint64_t kernelDrops = 0;
};

// Up to maxRounds searches, each collecting replies for perRound; a round that
// hears no module not heard before ends it, or a second such round in a row
// when the kernel dropped replies (a burst of replies may overflow the receive
// queue, so later rounds fill in what an earlier one lost).
SearchResult SearchModules(ModuleLink& link, std::chrono::milliseconds perRound, int maxRounds = 1);

// What a read or write does when answers for its MAC disagree (a forger on the
// LAN, or two modules sharing a MAC). A warning on stderr names the fields that
// differ either way, and the first answer counts; Refuse then throws
// DisagreeingAnswers instead.
enum class Disagreement { Warn, Refuse };

// Exit 3: answers that disagree, where believing one would carry a stranger's
// values to the module or take them for a confirmation.
class DisagreeingAnswers : public CliError {
public:
    using CliError::CliError;
};

NetParamRecord ReadNetRecord(ModuleLink& link, const Mac& mac,
                             Disagreement disagreement = Disagreement::Warn);
// Throws CliError with EXIT_REFUSED when the module answers with a status other than 1.
void WriteNetRecord(ModuleLink& link, const Mac& mac, const NetParamRecord& record,
                    Disagreement disagreement = Disagreement::Warn);

struct DeviceParamsReading {
    DeviceParamStore store;
    std::vector<int32_t> reported; // identifiers the module sent
};
DeviceParamsReading ReadDeviceParams(ModuleLink& link, const Mac& mac,
                                     Disagreement disagreement = Disagreement::Warn);
void WriteDeviceParams(ModuleLink& link, const Mac& mac, const DeviceParamStore& store,
                       Disagreement disagreement = Disagreement::Warn);

// JSON keys of the parameters missing from reported, joined by ", ".
std::string MissingDeviceParams(const std::vector<int32_t>& reported);

// How an update of one part (network or device) of a module went.
struct UpdateResult {
    std::vector<FieldChange> changes; // empty: the module already held the values
    bool written = false;
    // The write's acknowledgement never came, but the read-back shows the values.
    bool acknowledgementLost = false;
    // Acknowledged, but the read-back got no reply.
    bool notReadBack = false;
};

// The first read of an update got no reply: the module did not answer at all.
class NotAnswering : public CliError {
public:
    using CliError::CliError;
};

struct UpdateMode {
    bool dryRun = false; // read and compare only
    // Go on when answers disagree, taking the first: the read to change, the
    // write's acknowledgement, the read-back.
    bool force = false;
};

// Reads the part, applies the checked patches in turn and, when that changes
// anything and this is no dry run, writes it and reads it back. Failures are
// CliErrors: no reply (exit 1; NotAnswering for the first read), a refusal, a
// read-back that differs or answers that disagree (exit 3), for the device part
// a module that did not report every parameter (exit 1): a write carries all
// thirteen and must not invent one.
UpdateResult UpdateNetRecord(ModuleLink& link, const Mac& mac, std::span<const Json> patches,
                             UpdateMode mode = {});
UpdateResult UpdateDeviceParams(ModuleLink& link, const Mac& mac, std::span<const Json> patches,
                                UpdateMode mode = {});

} // namespace velqor::cli
