// Feeds the simulator's engine a sequence of datagrams under options read from
// the input. It never crashes; without faults in its replies every reply it
// makes decodes as a reply to its request's command and carries the MAC of the
// module that answered, and with them each is still one datagram a receiver
// can take in whole or drop.

#include "SimEngine.h"

#include "ByteReader.h"
#include "ConfigFrame.h"
#include "ModuleSide.h"
#include "Reply.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <type_traits>
#include <variant>
#include <vector>

namespace {

using namespace velqor;
using namespace velqor::sim;

void Require(bool condition) {
    if (!condition)
        std::abort();
}

SimOptions OptionsFrom(ByteReader& input) {
    const uint8_t shape = input.u8();
    const uint8_t faults = input.u8();
    SimOptions options;
    options.modules = 1 + shape % 4;
    options.lastSharesFirstMac = shape & 0x04;
    options.loseWriteAcks = shape & 0x08;
    options.copies = 1 + ((shape >> 4) & 1);
    options.writeStatus = (shape & 0x20) ? 1 : faults;
    if (shape & 0x40)
        options.refuseWritesFrom = {options.firstMac};
    if (shape & 0x80)
        options.factoryAddress = 0xC0A80064; // every module on one address
    options.truncate = faults & 0x01;
    options.oversize = faults & 0x02;
    options.badChecksumRatio = (faults & 0x04) ? 0.5 : 0.0;
    options.dropRatio = (faults & 0x08) ? 0.5 : 0.0;
    options.quiet = true;
    return options;
}

// The datagram's bytes from the input; flags may seal the checksum and address
// a module, so that requests get past the envelope.
std::vector<uint8_t> NextDatagram(ByteReader& input, const std::vector<SimModule>& modules) {
    const uint8_t flags = input.u8();
    const size_t size = std::min<size_t>(input.u16be() % (MAX_DATAGRAM + 1), input.remaining());
    const auto bytes = input.bytes(size);
    std::vector<uint8_t> datagram(bytes.begin(), bytes.end());
    if ((flags & 1) && datagram.size() >= ADDRESSED_FRAME_MIN_SIZE) {
        const Mac& mac = modules[(flags >> 1) % modules.size()].mac;
        std::copy(mac.begin(), mac.end(), datagram.begin() + FRAME_MAC_OFFSET);
    }
    if ((flags & 0x10) && !datagram.empty())
        datagram[0] = LEAD_REQUEST;
    if ((flags & 0x20) && datagram.size() >= MIN_FRAME_SIZE)
        datagram.back() =
            ByteSum(std::span(datagram).subspan(3, datagram.size() - MIN_FRAME_SIZE + 1));
    return datagram;
}

std::optional<Mac> MacIn(const Reply& reply) {
    return std::visit(
        [](const auto& r) -> std::optional<Mac> {
            if constexpr (std::is_same_v<std::decay_t<decltype(r)>, UnhandledReply>)
                return std::nullopt;
            else
                return r.mac;
        },
        reply);
}

bool DecodesAs(const Reply& reply, uint8_t command) {
    switch (command) {
    case CMD_SEARCH:
        return std::holds_alternative<DeviceEntry>(reply);
    case CMD_READ_NET:
        return std::holds_alternative<ReadNetReply>(reply);
    case CMD_WRITE_NET:
        return std::holds_alternative<WriteNetResult>(reply);
    case CMD_DEVICE_PARAMS:
        return std::holds_alternative<DeviceParamReply>(reply);
    default: // acknowledgements carry nothing the tool takes
        return std::get_if<UnhandledReply>(&reply) &&
               std::get<UnhandledReply>(reply).command == command;
    }
}

// Without faults: each reply is a whole reply to the command, from the module
// the request addressed (after a MAC write, its new MAC), or for a search from
// each module in turn.
void CheckReplies(const ModuleRequest& request, const SimResponse& response,
                  const std::vector<SimModule>& modules, unsigned copies, bool noneDropped) {
    for (size_t i = 0; i < response.replies.size(); ++i) {
        const std::vector<uint8_t>& bytes = response.replies[i];
        Require(bytes.size() <= MAX_DATAGRAM);
        const auto reply = DecodeReply(bytes);
        Require(reply.has_value() && DecodesAs(*reply, request.command));
        // A search reply has its MAC further on; every other reply right after
        // the command.
        const auto frame = ParseFrame(bytes, LEAD_REPLY);
        Require(frame && frame->mac());
        const Mac mac = MacIn(*reply).value_or(*frame->mac());
        if (request.command != CMD_SEARCH)
            Require(mac == *frame->mac());
        if (request.command == CMD_SEARCH && noneDropped)
            Require(mac == modules[i / copies].mac);
        else if (request.command == CMD_SEARCH)
            Require(std::any_of(modules.begin(), modules.end(),
                                [&](const SimModule& module) { return module.mac == mac; }));
        else if (request.command == CMD_WRITE_MAC)
            Require(request.newMac && mac == *request.newMac);
        else
            Require(request.mac && mac == *request.mac);
    }
    if (request.command == CMD_SEARCH && noneDropped)
        Require(response.replies.size() == modules.size() * copies);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ByteReader input(std::span(data, size));
    const SimOptions options = OptionsFrom(input);
    SimEngine engine(options);
    const bool faults = options.truncate || options.oversize || options.badChecksumRatio > 0;
    while (input.ok() && input.remaining() > 0) {
        const std::vector<uint8_t> datagram = NextDatagram(input, engine.modules());
        const SimStats before = engine.stats();
        const SimResponse response = engine.handle(datagram);
        const auto request = DecodeModuleRequest(datagram);
        Require(response.handled == request.has_value());
        Require(engine.modules().size() == options.modules);
        Require(engine.stats().repliesSent - before.repliesSent == response.replies.size());
        if (!request) {
            Require(response.replies.empty());
            continue;
        }
        for (const std::vector<uint8_t>& reply : response.replies) {
            // A faulty reply still has a valid envelope unless its checksum is the fault.
            Require(ParseFrame(reply, LEAD_REPLY) || options.badChecksumRatio > 0);
            if (options.oversize)
                Require(reply.size() == OVERSIZE_REPLY_SIZE);
        }
        if (!faults)
            CheckReplies(*request, response, engine.modules(), options.copies,
                         options.dropRatio == 0);
    }
    return 0;
}
