/*
 * Turns a raw datagram into a JSON description, that description into one line of text, and a
 * dropped datagram into the reason for it. DescribeFrame tries the datagram as a request, then as
 * a reply, and calls it invalid when neither parses. The request and reply branches add whatever
 * the command's decoder yields, so a body that does not decode still gives a description with
 * fewer keys or a note. DescriptionLine relies on "direction" and "command" being present in what
 * it is given.
 */
#include "FrameDescription.h"

#include "TerminalText.h"

#include "ConfigFrame.h"
#include "Hex.h"
#include "ModuleSide.h"
#include "ParamBlock.h"
#include "RecordJson.h"
#include "Reply.h"
#include "TextParsers.h"

namespace velqor::cli {

namespace {

std::string NameOf(uint8_t command) {
    return std::string(CommandName(command));
}

// The values the elements set onto a store of zeros: those they carry, or every
// parameter (what a module applying a write would then hold).
Json ValuesJson(std::span<const ParamElement> elements, bool everyParameter) {
    DeviceParamStore store;
    ApplyParamElements(elements, store);
    std::vector<int32_t> ids;
    if (everyParameter) {
        // The ids choose what is printed, because the store cannot tell a carried 0 from an absent
        // value. A write carrying only tempUpper = 30 therefore lists that and zeros for the rest,
        // while a read reply with the same element lists tempUpper alone.
        for (const DeviceParamInfo& param : DEVICE_PARAMS)
            ids.push_back(param.id);
    } else {
        ids = ElementIds(elements);
    }
    Json values = formats::DeviceParamsToJson(Mac{}, store, ids);
    // The MAC was only a filler for the call; the real one stands beside these values, not among
    // them.
    values.erase("mac");
    return values;
}

Json NetSummary(const NetParamRecord& record) {
    // The full record is what `net get --json` shows; the monitor keeps to the
    // fields a user changes.
    Json json = formats::NetRecordToJson(Mac{}, record);
    // Copying chosen keys also leaves out the filler MAC. Callers merge this summary with
    // update(), which would otherwise overwrite the sender's real MAC.
    Json summary;
    for (const char* key :
         {"ipMode", "staticIp", "subnetMask", "gateway", "maxConnections", "workMode"})
        summary[key] = json[key];
    // Only the first connection is shown, joined in the LOCAL,ADDRESS,TARGET order that
    // NetSetOptions::modbusTcp uses.
    const Json& entry0 = json["connections"][0];
    summary["modbusTcp"] = std::to_string(entry0["localPort"].get<int>()) + "," +
                           entry0["targetAddress"].get<std::string>() + "," +
                           std::to_string(entry0["targetPort"].get<int>());
    return summary;
}

void DescribeParamBlock(std::span<const uint8_t> block, Json& out) {
    // A block without a readable operation is treated as operation 0 instead of being refused.
    const uint16_t operation = ParamBlockOperation(block).value_or(0);
    // When the identifiers do not decode, control falls through to the end, which still says
    // "read" but gives no ids.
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
    if (!request)
        return json; // not reached: the caller parsed the frame
    json["command"] = NameOf(request->command);
    // The optional parts of the request decide which keys appear, so a key is missing when the
    // request did not carry that part.
    if (request->mac)
        json["mac"] = MacDashedText(*request->mac);
    if (request->netRecord)
        json.update(NetSummary(*request->netRecord));
    if (request->newMac)
        json["newMac"] = MacDashedText(*request->newMac);
    if (request->command == CMD_DEVICE_PARAMS) {
        // Adds the operation first; values follow only if the same block also decodes as a write.
        // They stay under their own key, which DescriptionLine unfolds.
        DescribeParamBlock(request->paramBlock, json);
        if (const auto values = DecodeParamWriteRequest(request->paramBlock))
            json["values"] = ValuesJson(*values, true);
    }
    return json;
}

Json DescribeReply(const FrameView& frame) {
    Json json;
    json["direction"] = "reply";
    json["command"] = NameOf(frame.command);
    // Set before the switch so that replies whose body does not decode still name their sender. A
    // search reply that decodes replaces it with the MAC of its entry.
    if (const auto mac = frame.mac())
        json["mac"] = MacDashedText(*mac);
    switch (frame.command) {
    case CMD_SEARCH:
        if (const auto entry = DecodeSearchReply(frame)) {
            json["mac"] = MacDashedText(entry->mac);
            json["ip"] = entry->addressText;
            json["name"] = entry->name;
            json["firmware"] = entry->firmwareVersion;
        } else {
            json["note"] = "too short";
        }
        break;
    case CMD_READ_NET:
        if (const auto reply = DecodeReadNetReply(frame))
            json.update(NetSummary(reply->record));
        else
            json["note"] = "too short";
        break;
    case CMD_WRITE_NET:
        // The status is passed on as a number, without saying whether it means success.
        if (const auto result = DecodeWriteNetResult(frame))
            json["status"] = result->status;
        else
            json["note"] = "too short";
        break;
    case CMD_DEVICE_PARAMS: {
        const auto reply = DecodeDeviceParamReply(frame);
        // Three cases: no decodable result, a completed read with its values, and everything else,
        // which is shown as a write acknowledgement. The read lists only the parameters it
        // carried, so an absent one does not appear as 0.
        if (!reply) {
            json["note"] = "no result";
        } else if (reply->kind == DeviceParamReplyKind::ReadCompleted) {
            json["operation"] = "read";
            json["values"] = ValuesJson(reply->elements, false);
        } else {
            json["operation"] = "write-ack";
        }
        break;
    }
    default:
        break;
    }
    return json;
}

// Shared by DescribeFrame and DropReason, so both word this problem alike.
std::string TooLong(size_t size) {
    return "too long (" + Counted(size, "byte", "bytes") + "; at most " +
           std::to_string(MAX_DATAGRAM) + ")";
}

} // namespace

Json DescribeFrame(std::span<const uint8_t> datagram, size_t oversizeLength) {
    // A length above 0 marks a datagram over the limit. The size shown is that length and not the
    // span's, so a span holding only part of the datagram does not understate it.
    if (oversizeLength > 0) {
        Json json;
        json["direction"] = "invalid";
        // The command is the fourth byte, so at least 4 bytes are needed to read it.
        json["command"] = datagram.size() >= 4 ? NameOf(datagram[3]) : "unknown";
        json["size"] = oversizeLength;
        json["problem"] = TooLong(oversizeLength);
        return json;
    }
    if (ParseFrame(datagram, LEAD_REQUEST))
        return DescribeRequest(datagram);
    if (const auto frame = ParseFrame(datagram, LEAD_REPLY))
        return DescribeReply(*frame);
    Json json;
    json["direction"] = "invalid";
    // Read straight from the bytes although the frame did not parse; with a bad checksum this name
    // may itself be wrong.
    json["command"] = datagram.size() >= 4 ? NameOf(datagram[3]) : "unknown";
    json["size"] = datagram.size();
    // Called without a length because oversized datagrams have already returned. With no reason
    // found, "problem" is left out.
    if (const auto reason = DropReason(datagram))
        json["problem"] = *reason;
    return json;
}

// Strings are taken as they are, since dump() would put quotes around them; numbers and arrays go
// through dump().
std::string DescriptionLine(const Json& description) {
    const auto text = [](const Json& value) {
        return value.is_string() ? value.get<std::string>() : value.dump();
    };
    std::string line = text(description["direction"]) + " " + text(description["command"]);
    for (const auto& [key, value] : description.items()) {
        if (key == "direction" || key == "command")
            continue;
        // The nested values become pairs of their own: {"tempUpper": 30.0} under "values" adds "
        // tempUpper=30.0", and the word "values" is not printed.
        if (key == "values") {
            for (const auto& [name, v] : value.items())
                line += " " + name + "=" + text(v);
            continue;
        }
        line += " " + key + "=" + text(value);
    }
    // Names and addresses come from the wire: nothing in them may reach the
    // terminal as a control.
    return TerminalSafe(line);
}

// Empty when WhyDropped finds no reason. Otherwise each case uses only the FrameDrop fields that
// belong to its reason, such as the limit for a short frame or both sums for a bad checksum.
std::optional<std::string> DropReason(std::span<const uint8_t> datagram, size_t oversizeLength) {
    const auto drop = WhyDropped(datagram, oversizeLength);
    if (!drop)
        return std::nullopt;
    const auto bytes = [](size_t n) { return Counted(n, "byte", "bytes"); };
    const auto hex = [](uint8_t b) { return "0x" + FormatHex(std::span(&b, 1)); };
    using Why = FrameDrop::Why;
    switch (drop->why) {
    case Why::TooShort:
        return "too short (" + bytes(drop->size) + "; a frame has at least " +
               std::to_string(drop->limit) + ")";
    case Why::TooLong:
        return TooLong(drop->size);
    case Why::NotThisProtocol:
        return "not a frame of this protocol (first byte " + hex(drop->firstByte) + ")";
    // Shows the checksum carried in the frame next to the one computed, so the two can be
    // compared.
    case Why::BadChecksum:
        return "bad checksum (" + hex(drop->checksum) + "; the bytes sum to " + hex(drop->sum) +
               ")";
    // Unlike TooShort, the limit here goes with the named command's reply, so the text names the
    // command too.
    case Why::ReplyTooShort:
        return "too short for a " + NameOf(drop->command) + " reply (" + bytes(drop->size) +
               "; it needs " + std::to_string(drop->limit) + ")";
    case Why::ZeroLengthField:
        return "a " + NameOf(drop->command) + " reply whose length field is 0";
    }
    // Reached only by a reason the switch has no case for; it then reads as no reason at all, so a
    // new one needs its own case.
    return std::nullopt;
}

} // namespace velqor::cli
