/*
 * Plays the modules' side of the configuration protocol without touching a socket: handle takes
 * one datagram, finds the modules it is for, changes their state and returns the replies, a
 * description and the indexes of modules changed. Replies go through send, which applies the fault
 * options; acknowledgements of writes to the record and the parameters pass sendWriteAck first,
 * which may hold them back. Modules, counters and the random generator carry over from one
 * datagram to the next, so the order of datagrams matters for the faults a seed produces.
 */
#include "SimEngine.h"

#include "ConfigFrame.h"
#include "Hex.h"
#include "TextParsers.h"

#include <algorithm>

namespace velqor::sim {

namespace {

std::string HexByte(uint8_t value) {
    const uint8_t byte[] = {value};
    return "0x" + FormatHex(byte);
}

// Only the identifiers a module has are answered.
DeviceParamList KnownOnly(const DeviceParamList& requested) {
    DeviceParamList known;
    for (int32_t id : requested.items())
        if (ParamTypeOf(id) != ParamType::Unknown)
            (void)known.append(id); // never more than were requested
    return known;
}

} // namespace

SimEngine::SimEngine(const SimOptions& options) : m_options(options), m_random(options.seed) {
    m_modules.reserve(options.modules);
    for (size_t i = 0; i < options.modules; ++i)
        m_modules.push_back(FactoryModule(i, options));
    // With a single module, first and last are the same, so there is nothing to share.
    if (options.lastSharesFirstMac && m_modules.size() > 1)
        m_modules.back().mac = m_modules.front().mac;
}

SimResponse SimEngine::handle(std::span<const uint8_t> datagram) {
    SimResponse response;
    const auto request = DecodeModuleRequest(datagram);
    if (!request)
        return response;
    // A datagram that does not decode is left unhandled and uncounted. From here on it counts as a
    // request, even if it is then ignored.
    response.handled = true;
    ++m_stats.requests;

    if (!FindCommand(request->command)) {
        response.description = "command " + HexByte(request->command) + ": unknown, ignored";
        return response;
    }
    const std::string name(CommandName(request->command));
    // Comes before the MAC check, as a search is addressed to no single module, and before
    // searchOnly, which leaves searches answered.
    if (request->command == CMD_SEARCH) {
        search(response);
        return response;
    }
    if (!request->mac) {
        response.description = name + ": too short to address a module, ignored";
        return response;
    }

    // The handlers append to this, each with a leading space, so two modules sharing a MAC put
    // both results into one description.
    response.description = name + " " + MacDashedText(*request->mac) + ":";
    if (m_options.searchOnly) {
        response.description += " searches only are answered, ignored";
        return response;
    }
    size_t matched = 0;
    // Every module with the MAC answers: after a careless MAC write two may share one.
    for (SimModule& module : m_modules) {
        // A MAC write changes only the module in hand, so a later one with the same old MAC still
        // matches and takes the new MAC too.
        if (module.mac != *request->mac)
            continue;
        ++matched;
        switch (request->command) {
        case CMD_READ_NET:
            readNet(module, response);
            break;
        case CMD_WRITE_NET:
            writeNet(module, *request, response);
            break;
        case CMD_FACTORY_RESET:
            factoryReset(module, response);
            break;
        case CMD_WRITE_MAC:
            writeMac(module, *request, response);
            break;
        case CMD_DEVICE_PARAMS:
            deviceParams(module, *request, response);
            break;
        default:
            break;
        }
    }
    if (matched == 0)
        response.description += " no such module, ignored";
    return response;
}

void SimEngine::search(SimResponse& response) {
    for (const SimModule& module : m_modules)
        send(
            EncodeSearchReply(module.address, module.mac, module.firmwareVersion, module.nameCp936),
            response);
    response.description = "search: " + std::to_string(m_modules.size()) + " modules answered";
}

void SimEngine::readNet(SimModule& module, SimResponse& response) {
    send(EncodeReadNetReply(module.mac, module.record), response);
    response.description += " record sent";
}

void SimEngine::writeNet(SimModule& module, const ModuleRequest& request, SimResponse& response) {
    // Nothing is stored, and the result goes straight to send, so loseWriteAcks does not hold it
    // back.
    if (!request.netRecord) {
        send(EncodeWriteNetResult(module.mac, 0), response);
        response.description += " incomplete record, status 0";
        return;
    }
    const auto& refusing = m_options.refuseWritesFrom;
    // Looked up by the MAC the module has now, so a MAC write can put it on the list or take it
    // off.
    const bool refuses = std::find(refusing.begin(), refusing.end(), module.mac) != refusing.end();
    const uint8_t status = refuses ? 0 : m_options.writeStatus;
    if (status == 1) {
        // The record and the address must change together: readNet answers from the one, search
        // from the other.
        module.record = *request.netRecord;
        module.address = module.record.staticIp();
        response.changed.push_back(module.index);
        response.description += " record taken, address " + FormatDottedQuad(module.address);
    } else {
        response.description += " record refused, status " + std::to_string(status);
    }
    sendWriteAck(EncodeWriteNetResult(module.mac, status), response);
}

void SimEngine::factoryReset(SimModule& module, SimResponse& response) {
    RestoreDefaults(module, m_options);
    response.changed.push_back(module.index);
    send(EncodeModuleAck(CMD_FACTORY_RESET, module.mac), response);
    response.description += " defaults restored";
}

void SimEngine::writeMac(SimModule& module, const ModuleRequest& request, SimResponse& response) {
    if (!request.newMac) {
        response.description += " no new MAC, ignored";
        return;
    }
    // Changed before the acknowledgement is built, which therefore carries the new MAC.
    module.mac = *request.newMac;
    send(EncodeModuleAck(CMD_WRITE_MAC, module.mac), response);
    response.description += " MAC now " + MacDashedText(module.mac);
}

void SimEngine::deviceParams(SimModule& module, const ModuleRequest& request,
                             SimResponse& response) {
    // Tried as a read first, then as a write; a block that is neither gets no reply.
    if (const auto list = DecodeParamReadRequest(request.paramBlock)) {
        const DeviceParamList known = KnownOnly(*list);
        send(EncodeDeviceParamReply(module.mac, BuildParamReadReplyBlock(known, module.params)),
             response);
        response.description += " read, " + std::to_string(known.count) + " values sent";
        return;
    }
    if (const auto values = DecodeParamWriteRequest(request.paramBlock)) {
        ApplyParamElements(*values, module.params);
        response.changed.push_back(module.index);
        sendWriteAck(EncodeDeviceParamWriteAck(module.mac), response);
        response.description += " write applied";
        return;
    }
    response.description += " malformed block, ignored";
}

void SimEngine::sendWriteAck(std::vector<uint8_t> reply, SimResponse& response) {
    if (m_options.loseWriteAcks) {
        response.description += ", acknowledgement lost";
        ++m_stats.repliesDropped;
        return;
    }
    send(std::move(reply), response);
}

bool SimEngine::chance(double ratio) {
    // The two ends draw no number, so a fault switched off leaves the random sequence to the
    // others.
    if (ratio <= 0.0)
        return false;
    if (ratio >= 1.0)
        return true;
    return std::uniform_real_distribution<double>(0.0, 1.0)(m_random) < ratio;
}

void SimEngine::send(std::vector<uint8_t> reply, SimResponse& response) {
    // Decided once, before copies are made: a dropped reply loses all its copies and counts as
    // one.
    if (chance(m_options.dropRatio)) {
        ++m_stats.repliesDropped;
        return;
    }
    if (m_options.truncate || m_options.oversize) {
        // Re-framed so the envelope stays valid: the fault is in the payload's size.
        const uint8_t command = reply[3];
        // Four bytes stand before the payload and the checksum after it, 5 in all. A reply of 25
        // bytes has a payload of 20; truncated to 10, it is framed again as 15.
        std::vector<uint8_t> payload(reply.begin() + 4, reply.end() - 1);
        if (m_options.truncate)
            payload.resize(payload.size() / 2);
        // Follows the cut, so with both options the half is padded.
        if (m_options.oversize && payload.size() + 5 < OVERSIZE_REPLY_SIZE)
            payload.resize(OVERSIZE_REPLY_SIZE - 5, 0);
        reply = EncodeFrame(LEAD_REPLY, command, payload);
    }
    // Must follow the re-framing, which would make the checksum valid again. 255 wraps to 0, so
    // the byte differs in any case.
    if (chance(m_options.badChecksumRatio))
        reply.back() = static_cast<uint8_t>(reply.back() + 1);
    // 0 counts as one. For 3, the loop adds two and the move the third.
    const unsigned copies = std::max(1u, m_options.copies);
    for (unsigned copy = 1; copy < copies; ++copy)
        response.replies.push_back(reply);
    response.replies.push_back(std::move(reply));
    m_stats.repliesSent += copies;
}

} // namespace velqor::sim
