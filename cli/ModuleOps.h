#pragma once
// The exchanges velqorctl has with modules, each a request and its answer:
// search, network record read/write, device parameters read/write, and the
// read-change-write-read-back of one part of a module's settings.

#include "CliError.h"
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
};

// Up to maxRounds searches, each collecting replies for perRound; a round that
// hears no module not heard before ends it (a burst of replies may overflow the
// receive queue, so later rounds fill in what an earlier one lost).
SearchResult SearchModules(ModuleLink& link, std::chrono::milliseconds perRound, int maxRounds = 1);

NetParamRecord ReadNetRecord(ModuleLink& link, const Mac& mac);
// Throws CliError with EXIT_REFUSED when the module answers with a status other than 1.
void WriteNetRecord(ModuleLink& link, const Mac& mac, const NetParamRecord& record);

struct DeviceParamsReading {
    DeviceParamStore store;
    std::vector<int32_t> reported; // identifiers the module sent
};
DeviceParamsReading ReadDeviceParams(ModuleLink& link, const Mac& mac);
void WriteDeviceParams(ModuleLink& link, const Mac& mac, const DeviceParamStore& store);

// JSON keys of the parameters missing from reported, joined by ", ".
std::string MissingDeviceParams(const std::vector<int32_t>& reported);

// One field a change touches, with its value before and after.
struct FieldChange {
    std::string field; // "staticIp", "connections[0].targetPort", "tempUpper"
    Json from;
    Json to;
};
std::vector<FieldChange> NetChanges(const NetParamRecord& before, const NetParamRecord& after);
std::vector<FieldChange> DeviceChanges(const DeviceParamStore& before,
                                       const DeviceParamStore& after);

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

// Reads the part, applies the checked patches in turn and, when that changes
// anything and this is no dry run, writes it and reads it back. Failures are
// CliErrors: no reply (exit 1; NotAnswering for the first read), a refusal or a read-back that
// differs (exit 3), for the device part a module that did not report every parameter (exit 1): a
// write carries all thirteen and must not invent one.
UpdateResult UpdateNetRecord(ModuleLink& link, const Mac& mac, std::span<const Json> patches,
                             bool dryRun = false);
UpdateResult UpdateDeviceParams(ModuleLink& link, const Mac& mac, std::span<const Json> patches,
                                bool dryRun = false);

} // namespace velqor::cli
