/*
 * Turns the modules and counters into one JSON tree. StateJson builds the base from ModuleJson,
 * which nests the network record and the device parameters. AddModbusState then extends that
 * finished tree, so it has to run after StateJson, and it pairs servers with modules by position
 * alone.
 */
#include "SimState.h"

#include "Hex.h"
#include "Text936.h"
#include "TextParsers.h"

namespace velqor::sim {

namespace {

nlohmann::json ConnectionJson(const ConnectionEntry& entry) {
    // nlohmann makes an object of a braced list when each element is a pair starting with a
    // string. The address appears both as text and as hex, since the hex also shows bytes left
    // behind the terminator, such as the 0xEE of a default record.
    return {
        {"localPort", entry.localPort},
        {"targetPort", entry.targetPort},
        {"targetAddress", DecodeCp936(TargetAddressText(entry))},
        {"targetAddressBytes", FormatHex(entry.targetAddress)},
    };
}

nlohmann::json RecordJson(const NetParamRecord& record) {
    nlohmann::json connections = nlohmann::json::array();
    for (size_t k = 0; k < CONNECTION_COUNT; ++k)
        connections.push_back(ConnectionJson(record.connection(k)));
    // The raw bytes repeat the whole record, so a change shows even where no named field covers
    // it.
    return {
        {"ipMode", record.ipMode()},
        {"staticIp", FormatDottedQuad(record.staticIp())},
        {"gateway", FormatDottedQuad(record.gateway())},
        {"subnetMask", FormatDottedQuad(record.subnetMask())},
        {"carriedA", FormatHex(record.carriedA())},
        {"maxConnections", record.maxConnections()},
        {"connections", std::move(connections)},
        // The byte as a number, as ipMode: a module may hold any byte here, and a
        // raw byte of 0x80 or more is no valid UTF-8 text.
        {"workMode", record.workMode()},
        {"carriedB", FormatHex(record.carriedB())},
        {"bytes", FormatHex(record.bytes)},
    };
}

// Walks the DEVICE_PARAMS table, so a parameter added there appears here without further work. An
// entry without a floatMember must have a byteMember, as that pointer is then used unchecked.
// Floats are widened to double: 0.1f is printed as 0.10000000149011612, while -0.5f stays -0.5.
nlohmann::json ParamsJson(const DeviceParamStore& p) {
    nlohmann::json json = nlohmann::json::object();
    for (const DeviceParamInfo& param : DEVICE_PARAMS) {
        const std::string key(param.key);
        if (param.floatMember)
            json[key] = p.*param.floatMember;
        else
            json[key] = p.*param.byteMember;
    }
    return json;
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
    // Made an array explicitly, because a default json is null and would stay null with no
    // modules.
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

void AddModbusState(nlohmann::json& state, const std::vector<ModbusModuleStatus>& modules,
                    const ModbusStats& stats) {
    // Indexing creates a missing key as null, whose size is 0, so a state without modules passes
    // through the loop untouched.
    nlohmann::json& list = state["modules"];
    // Stops at the shorter list: three statuses and two modules give two "modbus" entries.
    for (size_t i = 0; i < modules.size() && i < list.size(); ++i) {
        const ModbusModuleStatus& module = modules[i];
        nlohmann::json json = {{"unit", module.unit}, {"connections", module.connections}};
        if (module.listening)
            json["listening"] = FormatDottedQuad(module.listening->address) + ":" +
                                std::to_string(module.listening->port);
        else
            json["notListening"] = module.notListening;
        list[i]["modbus"] = std::move(json);
    }
    // Goes in as a nested object, so the servers' "requests" does not overwrite the engine's count
    // of the same name.
    state["stats"]["modbus"] = {
        {"connections", stats.connections}, {"turnedAway", stats.turnedAway},
        {"displaced", stats.displaced},     {"timedOut", stats.timedOut},
        {"requests", stats.requests},       {"answers", stats.answers},
        {"unanswered", stats.unanswered},
    };
}

} // namespace velqor::sim
