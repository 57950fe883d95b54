#include "ModuleOps.h"

#include "CliError.h"
#include "Disagreement.h"
#include "ShellText.h"

#include "HostAddresses.h"
#include "ParamBlock.h"
#include "RecordJson.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <utility>

namespace velqor::cli {

SearchResult SearchModules(ModuleLink& link, std::chrono::milliseconds perRound, int maxRounds) {
    std::map<std::pair<Mac, uint32_t>, FoundModule> found;
    // One look-up per interface, not per reply: a big LAN answers in thousands.
    std::map<int, std::string> interfaceNames;
    SearchResult result;
    int roundsWithNothingNew = 0;
    while (result.rounds < maxRounds) {
        ++result.rounds;
        size_t added = 0;
        SearchRound round = link.searchFor(perRound);
        result.kernelDrops += round.kernelDrops;
        for (HeardModule& heard : round.heard) {
            auto [it, isNew] = found.try_emplace({heard.entry.mac, heard.entry.address});
            added += isNew ? 1 : 0;
            FoundModule& module = it->second;
            // The latest reply wins, as in the window's list.
            module.entry = std::move(heard.entry);
            auto [name, named] = interfaceNames.try_emplace(heard.interfaceIndex);
            if (named)
                name->second = net::InterfaceName(heard.interfaceIndex);
            const std::string& adapter = name->second;
            if (!adapter.empty() && std::find(module.adapters.begin(), module.adapters.end(),
                                              adapter) == module.adapters.end())
                module.adapters.push_back(adapter);
        }
        if (Interrupted()) {
            result.interrupted = true;
            break;
        }
        // A round the kernel dropped replies from may have lost modules even
        // when all it heard was old news: give such a one a second chance.
        roundsWithNothingNew = added == 0 ? roundsWithNothingNew + 1 : 0;
        if (roundsWithNothingNew == (round.kernelDrops == 0 ? 1 : 2))
            break;
    }
    for (auto& [key, module] : found)
        result.modules.push_back(std::move(module));
    // The map is ordered by MAC: neighbours with one MAC share it.
    for (size_t i = 1; i < result.modules.size(); ++i) {
        if (result.modules[i].entry.mac == result.modules[i - 1].entry.mac)
            result.modules[i].sharedMac = result.modules[i - 1].sharedMac = true;
    }
    std::stable_sort(
        result.modules.begin(), result.modules.end(),
        [](const auto& a, const auto& b) { return a.entry.address < b.entry.address; });
    return result;
}

namespace {

// The answer that counts: the first. Others that disagree are told on stderr,
// and refused when asked to.
Reply Believed(const Answer& answer, Disagreement disagreement) {
    if (answer.disagreeing.empty())
        return answer.reply;
    std::cerr << "velqorctl: warning: "
              << TerminalSafe(
                     DisagreementText(answer.kind, answer.mac, answer.reply, answer.disagreeing))
              << ": another device may be answering for it, or two modules share its MAC\n";
    if (disagreement == Disagreement::Refuse)
        throw DisagreeingAnswers(EXIT_REFUSED, "the answers to " +
                                                   Describe(answer.kind, answer.mac) + " disagree");
    return answer.reply;
}

} // namespace

NetParamRecord ReadNetRecord(ModuleLink& link, const Mac& mac, Disagreement disagreement) {
    const Reply reply = Believed(link.await(link.exchange().readNetRecord(mac)), disagreement);
    return std::get<ReadNetReply>(reply).record;
}

void WriteNetRecord(ModuleLink& link, const Mac& mac, const NetParamRecord& record,
                    Disagreement disagreement) {
    const Reply reply =
        Believed(link.await(link.exchange().writeNetRecord(mac, record)), disagreement);
    const uint8_t status = std::get<WriteNetResult>(reply).status;
    if (status != 1)
        throw CliError(EXIT_REFUSED, MacDashedText(mac) +
                                         " refused the network parameters (status " +
                                         std::to_string(status) + ")");
}

DeviceParamsReading ReadDeviceParams(ModuleLink& link, const Mac& mac, Disagreement disagreement) {
    const Reply reply = Believed(link.await(link.exchange().readDeviceParams(mac)), disagreement);
    const auto& elements = std::get<DeviceParamReply>(reply).elements;
    DeviceParamsReading reading;
    ApplyParamElements(elements, reading.store);
    reading.reported = ElementIds(elements);
    return reading;
}

void WriteDeviceParams(ModuleLink& link, const Mac& mac, const DeviceParamStore& store,
                       Disagreement disagreement) {
    // The answer is a write acknowledgement: the exchange takes nothing else for it.
    (void)Believed(link.await(link.exchange().writeDeviceParams(mac, store)), disagreement);
}

std::string MissingDeviceParams(const std::vector<int32_t>& reported) {
    std::string names;
    for (const DeviceParamInfo& param : DEVICE_PARAMS)
        if (std::find(reported.begin(), reported.end(), param.id) == reported.end())
            names += (names.empty() ? "" : ", ") + std::string(param.key);
    return names;
}

namespace {

// A write that may have been taken although its acknowledgement never came:
// the read-back decides. True when the acknowledgement was lost.
template <typename Write> bool WriteTolerantOfLostAcknowledgement(Write write) {
    try {
        write();
        return false;
    } catch (const CliError& e) {
        if (e.code() != EXIT_NO_REPLY)
            throw;
        return true;
    }
}

// The read-back after a write: the values written, or a CliError.
template <typename Read, typename Same>
void ConfirmByReadBack(UpdateResult& result, const std::string& part, const Mac& mac, Read read,
                       Same same) {
    try {
        if (same(read()))
            return;
    } catch (const CliError& e) {
        if (e.code() != EXIT_NO_REPLY)
            throw;
        if (result.acknowledgementLost)
            throw CliError(EXIT_NO_REPLY,
                           "the " + part + " write of " + MacDashedText(mac) +
                               " got no acknowledgement and the read-back no reply: it may or "
                               "may not have been taken");
        result.notReadBack = true;
        return;
    }
    if (result.acknowledgementLost)
        throw CliError(EXIT_NO_REPLY, "the " + part + " write of " + MacDashedText(mac) +
                                          " got no acknowledgement and the module still holds "
                                          "other values: it was not taken");
    throw CliError(EXIT_REFUSED, MacDashedText(mac) + " acknowledged the " + part +
                                     " write but reads back other values");
}

// A step whose answers disagreed, told with what that means for the update.
template <typename Step> auto Consequence(const std::string& consequence, Step step) {
    try {
        return step();
    } catch (const DisagreeingAnswers& e) {
        throw DisagreeingAnswers(EXIT_REFUSED, e.text() + "; " + consequence);
    }
}

template <typename Read> auto FirstRead(Read read) {
    try {
        return read();
    } catch (const CliError& e) {
        if (e.code() == EXIT_NO_REPLY)
            throw NotAnswering(EXIT_NO_REPLY, e.text());
        throw;
    }
}

} // namespace

namespace {

// What answers that disagree stop at each step of an update.
const std::string kAfterWrite =
    "whether it was taken cannot be told (--force goes on to the read-back)";
const std::string kAfterReadBack = "the write cannot be confirmed";

std::string AfterFirstRead(const UpdateMode& mode) {
    return std::string(mode.dryRun ? "it would not be written" : "nothing written") +
           " (--force takes the first answer)";
}

Disagreement OnDisagreement(const UpdateMode& mode) {
    return mode.force ? Disagreement::Warn : Disagreement::Refuse;
}

} // namespace

UpdateResult UpdateNetRecord(ModuleLink& link, const Mac& mac, std::span<const Json> patches,
                             UpdateMode mode) {
    const Disagreement disagreement = OnDisagreement(mode);
    const NetParamRecord current = Consequence(AfterFirstRead(mode), [&] {
        return FirstRead([&] { return ReadNetRecord(link, mac, disagreement); });
    });
    NetParamRecord wanted = current;
    for (const Json& patch : patches)
        formats::ApplyNetJson(patch, wanted);
    UpdateResult result;
    if (wanted == current)
        return result;
    result.changes = NetChanges(current, wanted); // every byte belongs to a field
    if (mode.dryRun)
        return result;
    result.acknowledgementLost = Consequence(kAfterWrite, [&] {
        return WriteTolerantOfLostAcknowledgement(
            [&] { WriteNetRecord(link, mac, wanted, disagreement); });
    });
    ConfirmByReadBack(
        result, "network parameter", mac,
        [&] {
            return Consequence(kAfterReadBack,
                               [&] { return ReadNetRecord(link, mac, disagreement); });
        },
        [&](const NetParamRecord& back) { return back == wanted; });
    result.written = true;
    return result;
}

UpdateResult UpdateDeviceParams(ModuleLink& link, const Mac& mac, std::span<const Json> patches,
                                UpdateMode mode) {
    const Disagreement disagreement = OnDisagreement(mode);
    const DeviceParamsReading reading = Consequence(AfterFirstRead(mode), [&] {
        return FirstRead([&] { return ReadDeviceParams(link, mac, disagreement); });
    });
    const std::string missing = MissingDeviceParams(reading.reported);
    if (!missing.empty())
        throw CliError(EXIT_NO_REPLY,
                       MacDashedText(mac) + " did not report " + missing + "; nothing written");
    DeviceParamStore wanted = reading.store;
    for (const Json& patch : patches)
        formats::ApplyDeviceJson(patch, wanted);
    UpdateResult result;
    if (wanted == reading.store)
        return result;
    result.changes = DeviceChanges(reading.store, wanted);
    if (mode.dryRun)
        return result;
    result.acknowledgementLost = Consequence(kAfterWrite, [&] {
        return WriteTolerantOfLostAcknowledgement(
            [&] { WriteDeviceParams(link, mac, wanted, disagreement); });
    });
    ConfirmByReadBack(
        result, "device parameter", mac,
        [&] {
            return Consequence(kAfterReadBack,
                               [&] { return ReadDeviceParams(link, mac, disagreement).store; });
        },
        [&](const DeviceParamStore& back) { return back == wanted; });
    result.written = true;
    return result;
}

} // namespace velqor::cli
