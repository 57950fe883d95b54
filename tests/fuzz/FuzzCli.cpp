// Feeds arbitrary bytes through what velqorctl reads from others: datagrams
// shown by the monitor and -v, JSON files (--from files and plans), text put on
// a terminal. Nothing may crash or throw anything but the refusal the reader
// promises (a CliError for a plan, a FormatError for a record), and what
// velqorctl writes must read back to the same values.

#include "CliError.h"
#include "FormatError.h"
#include "FrameDescription.h"
#include "JsonFile.h"
#include "Plan.h"
#include "RecordJson.h"

#include "DeviceParams.h"
#include "NetParamRecord.h"
#include "TerminalText.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>

namespace {

using namespace velqor;
using namespace velqor::cli;
using namespace velqor::formats;

void Require(bool condition) {
    if (!condition)
        std::abort();
}

// A terminal sees no control byte, and UTF-8 it can take apart.
void CheckTerminalText(const std::string& text) {
    for (const char c : text)
        Require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    // The library refuses to write text that is not UTF-8.
    (void)Json(text).dump();
}

void CheckDatagram(std::span<const uint8_t> datagram) {
    const Json description = DescribeFrame(datagram);
    CheckTerminalText(DescriptionLine(description));
    (void)DumpJson(description);
    const auto reason = DropReason(datagram);
    if (reason)
        CheckTerminalText(TerminalSafe(*reason));
    // Whatever says it is invalid has a reason; a decoded reply has none.
    if (description["direction"] == "invalid")
        Require(reason.has_value());
}

// Every way a file is read: a refusal is the only way out.
void CheckJsonText(std::string_view text) {
    Json json;
    try {
        json = ParseJson(text, "input");
    } catch (const FormatError&) {
        return;
    }
    const auto refused = [](auto&& apply) {
        try {
            apply();
        } catch (const FormatError&) {
        } catch (const CliError& e) {
            Require(e.code() == EXIT_BAD_VALUE);
        }
    };
    NetParamRecord record;
    record.bytes.fill(0x5A);
    refused([&] {
        ApplyNetJson(json, record);
        // A file that was taken reads back from what it made: its fields stay put.
        NetParamRecord again = record;
        ApplyNetJson(NetRecordToJson(Mac{}, record), again);
        Require(again == record);
    });
    DeviceParamStore store;
    refused([&] { ApplyDeviceJson(json, store); });
    for (const float* value : {&store.tempUpper, &store.tempLower, &store.tempHyst, &store.humUpper,
                               &store.humLower, &store.humHyst, &store.tempCalib, &store.humCalib})
        Require(std::isfinite(*value)); // nothing infinite is ever sent
    refused([&] { (void)ParsePlan(json, "input"); });
}

// The bytes as a module's record: its backup restores it byte for byte.
void CheckBackup(std::span<const uint8_t> bytes) {
    NetParamRecord record;
    std::memcpy(record.bytes.data(), bytes.data(), NET_RECORD_SIZE);
    // As every record read from a module: each target address terminated.
    for (size_t k = 0; k < CONNECTION_COUNT; ++k) {
        ConnectionEntry entry = record.connection(k);
        entry.targetAddress[TARGET_ADDRESS_MAX_TEXT] = 0;
        record.setConnection(k, entry);
    }
    const Json backup = Json::parse(DumpJson(NetRecordToJson(Mac{2, 0, 0, 0, 0, 1}, record)));
    NetParamRecord restored;
    restored.bytes.fill(0xA5);
    ApplyNetJson(backup, restored); // a backup is never refused
    Require(restored == record);
}

// The bytes as a module's device parameters: finite ones round-trip exactly.
void CheckDeviceValues(std::span<const uint8_t> bytes) {
    DeviceParamStore store;
    size_t at = 0;
    for (const DeviceParamInfo& param : DEVICE_PARAMS) {
        if (param.floatMember) {
            float value = 0;
            std::memcpy(&value, bytes.data() + at, sizeof value);
            if (!std::isfinite(value))
                return; // written as null, which a file cannot restore
            store.*param.floatMember = value;
            at += sizeof value;
        } else {
            store.*param.byteMember = bytes[at++];
        }
    }
    std::vector<int32_t> ids;
    for (const DeviceParamInfo& param : DEVICE_PARAMS)
        ids.push_back(param.id);
    const Json json = Json::parse(DumpJson(DeviceParamsToJson(Mac{}, store, ids)));
    DeviceParamStore restored;
    ApplyDeviceJson(json, restored);
    Require(restored == store);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    CheckDatagram(bytes);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckTerminalText(TerminalSafe(text));
    CheckJsonText(text);
    if (size >= NET_RECORD_SIZE)
        CheckBackup(bytes);
    if (size >= 8 * sizeof(float) + 5)
        CheckDeviceValues(bytes);
    return 0;
}
