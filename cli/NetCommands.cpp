#include "CliError.h"
#include "Commands.h"
#include "MacArgument.h"
#include "ModuleOps.h"

#include "TextParsers.h"

#include <cstdio>
#include <iostream>

namespace velqor::cli {

namespace {

void PrintNetRecord(const Json& json) {
    std::printf("MAC              %s\n", json["mac"].get<std::string>().c_str());
    std::printf("IP mode          %s\n", json["ipMode"].get<std::string>().c_str());
    std::printf("static IP        %s\n", json["staticIp"].get<std::string>().c_str());
    std::printf("subnet mask      %s\n", json["subnetMask"].get<std::string>().c_str());
    std::printf("gateway          %s\n", json["gateway"].get<std::string>().c_str());
    std::printf("max connections  %d\n", json["maxConnections"].get<int>());
    std::printf("work mode        %s\n", json["workMode"].get<std::string>().c_str());
    std::printf("carried bytes    %s %s\n", json["carriedA"].get<std::string>().c_str(),
                json["carriedB"].get<std::string>().c_str());
    std::printf("\n%-12s  %10s  %11s  %s\n", "ENTRY", "LOCAL PORT", "TARGET PORT",
                "TARGET ADDRESS");
    int k = 0;
    for (const auto& c : json["connections"]) {
        const std::string name = k == 0 ? "ModBus-TCP" : "server " + std::to_string(k + 1);
        std::printf("%-12s  %10d  %11d  %s\n", name.c_str(), c["localPort"].get<int>(),
                    c["targetPort"].get<int>(), c["targetAddress"].get<std::string>().c_str());
        ++k;
    }
    std::fflush(stdout);
}

// The options given, as the JSON fields they change, checked strictly.
Json NetPatchFromOptions(const NetSetOptions& o) {
    Json patch = Json::object();
    if (!o.fromFile.empty())
        patch = ReadJsonFile(o.fromFile);
    if (!patch.is_object())
        throw BadValue("'" + o.fromFile + "' does not hold a JSON object");
    if (!o.ipMode.empty()) {
        if (o.ipMode != "static" && o.ipMode != "dhcp")
            throw BadValue("--ip-mode: '" + o.ipMode + "' is not static or dhcp");
        patch["ipMode"] = o.ipMode;
        patch.erase("ipModeByte");
    }
    if (!o.ip.empty())
        patch["staticIp"] = FormatDottedQuad(RequireAddress(o.ip, "--ip"));
    if (!o.mask.empty())
        patch["subnetMask"] = FormatDottedQuad(RequireAddress(o.mask, "--mask"));
    if (!o.gateway.empty())
        patch["gateway"] = FormatDottedQuad(RequireAddress(o.gateway, "--gateway"));
    if (!o.maxConnections.empty()) {
        const auto n = ParseStrictInteger(o.maxConnections, 0, 8);
        if (!n)
            throw BadValue("--max-connections: '" + o.maxConnections +
                           "' is not a number from 0 to 8");
        patch["maxConnections"] = *n;
    }
    if (!o.workMode.empty()) {
        if (o.workMode != "server" && o.workMode != "client")
            throw BadValue("--work-mode: '" + o.workMode + "' is not server or client");
        patch["workMode"] = o.workMode;
        patch.erase("workModeByte");
    }
    if (!o.modbusTcp.empty()) {
        const size_t first = o.modbusTcp.find(',');
        const size_t last = o.modbusTcp.rfind(',');
        if (first == std::string::npos || first == last)
            throw BadValue("--modbus-tcp: expected LOCAL,ADDRESS,TARGET");
        Json entry;
        entry["localPort"] = RequirePort(o.modbusTcp.substr(0, first), "--modbus-tcp local port");
        const std::string address = o.modbusTcp.substr(first + 1, last - first - 1);
        RequireTargetAddress(address, "--modbus-tcp address");
        entry["targetAddress"] = address;
        entry["targetPort"] = RequirePort(o.modbusTcp.substr(last + 1), "--modbus-tcp target port");
        if (!patch.contains("connections") || !patch["connections"].is_array() ||
            patch["connections"].empty())
            patch["connections"] = Json::array({Json::object()});
        patch["connections"][0].erase("targetAddressField");
        patch["connections"][0].update(entry);
    }
    // Every value is checked before anything is sent.
    NetParamRecord scratch;
    ApplyNetJson(patch, scratch);
    return patch;
}

} // namespace

int RunNetGet(const LinkOptions& linkOptions, const NetGetOptions& options) {
    const Mac mac = RequireMac(options.mac);
    ModuleLink link(linkOptions);
    const Json json = NetRecordToJson(mac, ReadNetRecord(link, mac));
    if (options.json)
        std::cout << json.dump(2) << "\n";
    else
        PrintNetRecord(json);
    return EXIT_OK;
}

int RunNetSet(const LinkOptions& linkOptions, const NetSetOptions& options) {
    const Mac mac = RequireMac(options.mac);
    const Json patch = NetPatchFromOptions(options);
    if (patch.contains("mac") && patch["mac"] != MacDashedText(mac))
        std::cerr << "velqorctl: note: the file was read from " << patch["mac"].get<std::string>()
                  << "; writing it to " << MacDashedText(mac) << "\n";
    ModuleLink link(linkOptions);
    std::cerr << "writing network parameters to " << MacDashedText(mac) << "\n";
    UpdateNetRecord(link, mac, patch);
    std::cerr << "network parameters written\n";
    return EXIT_OK;
}

} // namespace velqor::cli
