#include "SimState.h"

#include "protocol/Text936.h"
#include "protocol/TextParsers.h"

#include <cstdio>

namespace velqor::sim {

namespace {

std::string Hex(std::span<const uint8_t> bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    char digits[3];
    for (uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", b);
        text += digits;
    }
    return text;
}

nlohmann::json ConnectionJson(const ConnectionEntry& entry) {
    return {
        {"localPort", entry.localPort},
        {"targetPort", entry.targetPort},
        {"targetAddress", DecodeCp936(TargetAddressText(entry))},
        {"targetAddressBytes", Hex(entry.targetAddress)},
    };
}

nlohmann::json RecordJson(const NetParamRecord& record) {
    nlohmann::json connections = nlohmann::json::array();
    for (size_t k = 0; k < CONNECTION_COUNT; ++k)
        connections.push_back(ConnectionJson(record.connection(k)));
    return {
        {"ipMode", record.ipMode()},
        {"staticIp", FormatDottedQuad(record.staticIp())},
        {"gateway", FormatDottedQuad(record.gateway())},
        {"subnetMask", FormatDottedQuad(record.subnetMask())},
        {"carriedA", Hex(record.carriedA())},
        {"maxConnections", record.maxConnections()},
        {"connections", std::move(connections)},
        {"workMode", std::string(1, static_cast<char>(record.workMode()))},
        {"carriedB", Hex(record.carriedB())},
        {"bytes", Hex(record.bytes)},
    };
}

nlohmann::json ParamsJson(const DeviceParamStore& p) {
    return {
        {"tempUpper", p.tempUpper},
        {"tempLower", p.tempLower},
        {"tempHyst", p.tempHyst},
        {"tempUpperRelay", p.tempUpperRelay},
        {"tempLowerRelay", p.tempLowerRelay},
        {"humUpper", p.humUpper},
        {"humLower", p.humLower},
        {"humHyst", p.humHyst},
        {"humUpperRelay", p.humUpperRelay},
        {"humLowerRelay", p.humLowerRelay},
        {"tempCalib", p.tempCalib},
        {"humCalib", p.humCalib},
        {"modbusAddress", p.modbusAddress},
    };
}

} // namespace

nlohmann::json ModuleJson(const SimModule& module) {
    return {
        {"index", module.index},
        {"mac", MacDashedText(module.mac)},
        {"address", FormatDottedQuad(module.address)},
        {"name", module.name},
        {"firmwareVersion", module.firmwareVersion},
        {"netRecord", RecordJson(module.record)},
        {"deviceParams", ParamsJson(module.params)},
    };
}

nlohmann::json StateJson(const std::vector<SimModule>& modules, const SimStats& stats) {
    nlohmann::json list = nlohmann::json::array();
    for (const SimModule& module : modules)
        list.push_back(ModuleJson(module));
    return {
        {"stats",
         {{"requests", stats.requests},
          {"repliesSent", stats.repliesSent},
          {"repliesDropped", stats.repliesDropped}}},
        {"modules", std::move(list)},
    };
}

} // namespace velqor::sim
