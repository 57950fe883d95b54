#include "FrameDescription.h"

#include "DeviceParamFields.h"

#include "protocol/ConfigFrame.h"
#include "protocol/ModuleSide.h"
#include "protocol/TextParsers.h"

namespace velqor::cli {

namespace {

const char* CommandName(uint8_t command) {
    const char* name = CommandNameOf(command);
    return name ? name : "unknown";
}

Json NetSummary(const NetParamRecord& record) {
    // The full record is what `net get --json` shows; the monitor keeps to the
    // fields a user changes.
    Json json = NetRecordToJson(Mac{}, record);
    Json summary;
    for (const char* key :
         {"ipMode", "staticIp", "subnetMask", "gateway", "maxConnections", "workMode"})
        summary[key] = json[key];
    const Json& entry0 = json["connections"][0];
    summary["modbusTcp"] = std::to_string(entry0["localPort"].get<int>()) + "," +
                           entry0["targetAddress"].get<std::string>() + "," +
                           std::to_string(entry0["targetPort"].get<int>());
    return summary;
}

void DescribeParamBlock(std::span<const uint8_t> block, Json& out) {
    const uint16_t operation = ParamBlockOperation(block);
    if (operation == PARAM_OP_READ) {
        // A read request carries identifiers only; a read reply carries values.
        if (const auto list = DecodeParamReadRequest(block)) {
            Json ids = Json::array();
            for (int32_t id : list->items())
                ids.push_back(id);
            out["operation"] = "read";
            out["ids"] = std::move(ids);
            return;
        }
    }
    out["operation"] = operation == PARAM_OP_READ    ? "read"
                       : operation == PARAM_OP_WRITE ? "write"
                                                     : "unknown";
}

Json DescribeRequest(std::span<const uint8_t> datagram) {
    Json json;
    json["direction"] = "request";
    const auto request = DecodeModuleRequest(datagram);
    json["command"] = CommandName(request->command);
    if (request->mac)
        json["mac"] = MacDashedText(*request->mac);
    if (request->netRecord)
        json.update(NetSummary(*request->netRecord));
    if (request->newMac)
        json["newMac"] = MacDashedText(*request->newMac);
    if (request->command == CMD_DEVICE_PARAMS) {
        DescribeParamBlock(request->paramBlock, json);
        DeviceParamStore store;
        if (ParamBlockOperation(request->paramBlock) == PARAM_OP_WRITE &&
            ApplyParamWriteRequest(request->paramBlock, store)) {
            std::vector<int32_t> all;
            for (const auto& field : DEVICE_PARAM_FIELDS)
                all.push_back(field.id);
            Json values = DeviceParamsToJson(Mac{}, store, all);
            values.erase("mac");
            json["values"] = std::move(values);
        }
    }
    return json;
}

Json DescribeReply(std::span<const uint8_t> datagram) {
    Json json;
    json["direction"] = "reply";
    const uint8_t command = datagram[3];
    json["command"] = CommandName(command);
    if (datagram.size() >= 10)
        json["mac"] = MacDashedText(
            Mac{datagram[4], datagram[5], datagram[6], datagram[7], datagram[8], datagram[9]});
    switch (command) {
    case CMD_SEARCH:
        if (const auto entry = DecodeSearchReply(datagram)) {
            json["mac"] = MacDashedText(entry->mac);
            json["ip"] = entry->addressText;
            json["name"] = entry->name;
            json["firmware"] = entry->firmwareVersion;
        } else {
            json["note"] = "too short";
        }
        break;
    case CMD_READ_NET: {
        NetParamRecord record;
        Mac mac{};
        std::copy(datagram.begin() + 4, datagram.begin() + 10, mac.begin());
        if (DecodeReadNetReply(datagram, mac, record))
            json.update(NetSummary(record));
        else
            json["note"] = "too short";
        break;
    }
    case CMD_WRITE_NET:
        if (const auto status = WriteNetResultStatus(datagram))
            json["status"] = *status;
        break;
    case CMD_DEVICE_PARAMS: {
        DeviceParamStore store;
        std::vector<int32_t> reported;
        switch (HandleDeviceParamReply(datagram, store, &reported)) {
        case DeviceParamResult::ReadCompleted: {
            json["operation"] = "read";
            Json values = DeviceParamsToJson(Mac{}, store, reported);
            values.erase("mac");
            json["values"] = std::move(values);
            break;
        }
        case DeviceParamResult::WriteAcknowledged:
            json["operation"] = "write-ack";
            break;
        case DeviceParamResult::NoResult:
            json["note"] = "no result";
            break;
        }
        break;
    }
    default:
        break;
    }
    return json;
}

} // namespace

Json DescribeFrame(std::span<const uint8_t> datagram) {
    if (HasValidEnvelope(datagram, LEAD_REQUEST))
        return DescribeRequest(datagram);
    if (HasValidEnvelope(datagram, LEAD_REPLY))
        return DescribeReply(datagram);
    Json json;
    json["direction"] = "invalid";
    json["command"] = datagram.size() >= 4 ? CommandName(datagram[3]) : "unknown";
    json["size"] = datagram.size();
    return json;
}

std::string DescriptionLine(const Json& description) {
    std::string line = description["direction"].get<std::string>() + " " +
                       description["command"].get<std::string>();
    for (const auto& [key, value] : description.items()) {
        if (key == "direction" || key == "command")
            continue;
        if (key == "values") {
            for (const auto& [name, v] : value.items())
                line += " " + name + "=" + (v.is_string() ? v.get<std::string>() : v.dump());
            continue;
        }
        line += " " + key + "=" + (value.is_string() ? value.get<std::string>() : value.dump());
    }
    return line;
}

} // namespace velqor::cli
