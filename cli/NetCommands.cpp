#include "CliError.h"
#include "Commands.h"
#include "JsonFile.h"
#include "MacArgument.h"
#include "ModuleOps.h"
#include "OutcomeText.h"
#include "Output.h"
#include "PartUpdate.h"
#include "UpdateReport.h"

#include "RecordJson.h"
#include "StrictValues.h"
#include "TerminalText.h"
#include "TextParsers.h"

#include <cstdio>
#include <iostream>

namespace velqor::cli {

namespace {

std::string NetRecordText(const Json& json) {
    std::string text;
    char line[256];
    const auto field = [&](const char* label, const std::string& value) {
        std::snprintf(line, sizeof line, "%-16s %s\n", label, value.c_str());
        text += line;
    };
    const auto str = [&](const char* key) { return json[key].get<std::string>(); };
    field("MAC", str("mac"));
    field("IP mode", str("ipMode"));
    field("static IP", str("staticIp"));
    field("subnet mask", str("subnetMask"));
    field("gateway", str("gateway"));
    field("max connections", std::to_string(json["maxConnections"].get<int>()));
    field("work mode", str("workMode"));
    field("carried bytes",
          str("carriedA") + " " + str("carriedB") + " (bytes the tool keeps as read)");
    std::snprintf(line, sizeof line, "\n%-12s  %10s  %11s  %s\n", "ENTRY", "LOCAL PORT",
                  "TARGET PORT", "TARGET ADDRESS");
    text += line;
    int k = 0;
    for (const auto& c : json["connections"]) {
        const std::string name = k == 0 ? "ModBus-TCP" : "server " + std::to_string(k + 1);
        std::snprintf(line, sizeof line, "%-12s  %10d  %11d  ", name.c_str(),
                      c["localPort"].get<int>(), c["targetPort"].get<int>());
        // The address is whatever the module holds: no control may reach the terminal.
        text += line + TerminalSafe(c["targetAddress"].get<std::string>()) + "\n";
        ++k;
    }
    return text;
}

// The options given, as the JSON fields they change, checked strictly.
Json OptionsPatch(const NetSetOptions& o) {
    // An option left empty adds no field, so the patch names just what the user typed.
    Json patch = Json::object();
    if (!o.ipMode.empty()) {
        (void)formats::IpModeByteFor(o.ipMode, "--ip-mode");
        patch["ipMode"] = o.ipMode;
    }
    // Parsed and formatted again, so the patch holds the address in one uniform spelling.
    if (!o.ip.empty())
        patch["staticIp"] = FormatDottedQuad(formats::RequireAddress(o.ip, "--ip"));
    if (!o.mask.empty())
        patch["subnetMask"] = FormatDottedQuad(formats::RequireAddress(o.mask, "--mask"));
    if (!o.gateway.empty())
        patch["gateway"] = FormatDottedQuad(formats::RequireAddress(o.gateway, "--gateway"));
    if (!o.maxConnections.empty()) {
        // The same rule as a file's maxConnections: the module keeps a byte.
        const auto n = ParseStrictInteger(o.maxConnections, 0, 255);
        // Text that is not a whole number fails here as well as one out of range, such as 256.
        if (!n)
            throw BadValue("--max-connections: '" + o.maxConnections +
                           "' is not a number from 0 to 255");
        patch["maxConnections"] = *n;
    }
    if (!o.workMode.empty()) {
        (void)formats::WorkModeByteFor(o.workMode, "--work-mode");
        patch["workMode"] = o.workMode;
    }
    if (!o.modbusTcp.empty()) {
        const size_t first = o.modbusTcp.find(',');
        const size_t last = o.modbusTcp.rfind(',');
        if (first == std::string::npos || first == last)
            throw BadValue("--modbus-tcp: expected LOCAL,ADDRESS,TARGET");
        Json entry;
        entry["localPort"] =
            formats::RequirePort(o.modbusTcp.substr(0, first), "--modbus-tcp local port");
        const std::string address = o.modbusTcp.substr(first + 1, last - first - 1);
        (void)formats::RequireTargetAddress(address, "--modbus-tcp address");
        entry["targetAddress"] = address;
        entry["targetPort"] =
            formats::RequirePort(o.modbusTcp.substr(last + 1), "--modbus-tcp target port");
        // An array of one, so the entry takes index 0, the row the table calls ModBus-TCP.
        patch["connections"] = Json::array({entry});
    }
    // The record is thrown away: applying the patch to it runs the same rules a file's fields must
    // pass, before anything reaches the module.
    NetParamRecord scratch;
    formats::ApplyNetJson(patch, scratch);
    return patch;
}

// The file, then the options: each checked before anything is sent. The options
// go on top of the file, so a typed value wins over the file's.
std::vector<Json> NetPatches(const NetSetOptions& o, const Mac& mac) {
    // The order matters, as a later patch overrides an earlier one. The options lambda is passed
    // on rather than run here.
    return SetPatches(
        o.fromFile, mac,
        [](const Json& file) {
            NetParamRecord scratch;
            formats::ApplyNetJson(file, scratch);
        },
        [&] { return OptionsPatch(o); });
}

} // namespace

int RunNetGet(const LinkOptions& linkOptions, const NetGetOptions& options) {
    const Mac mac = RequireMac(options.mac);
    // An interrupt ends the read with no temporary file left.
    CatchInterrupts();
    DataOutput out(options.output);
    ModuleLink link(linkOptions);
    const NetParamRecord record = ReadShown(link, ops::Part::Net, mac).record;
    // The backup file the window saves and loads too.
    out.write(options.json ? formats::NetRecordFileText(mac, record)
                           : NetRecordText(formats::NetRecordToJson(mac, record)));
    out.commit();
    return EXIT_OK;
}

int RunNetSet(const LinkOptions& linkOptions, const NetSetOptions& options) {
    const Mac mac = RequireMac(options.mac);
    const std::vector<Json> patches = NetPatches(options, mac);
    if (patches.empty()) {
        std::cerr << "nothing to change: no --from file and no option given; nothing sent\n";
        return EXIT_OK;
    }
    ModuleLink link(linkOptions);
    const PartUpdate update =
        UpdateFromPatches(link, ops::Part::Net, mac, patches, {.force = options.force, .where = {}},
                          WritingLine("network parameters", mac));
    if (auto failure = UpdateFailure(link, ops::Part::Net, mac, update, false))
        throw *failure;
    std::cerr << UpdateConfirmation("network parameters", mac, update.result) << "\n";
    return EXIT_OK;
}

} // namespace velqor::cli
