// Feeds arbitrary datagrams through validation, routing and every decoder, and
// checks that what decodes re-encodes to the same values.

#include "ConfigFrame.h"
#include "DeviceParams.h"
#include "Discovery.h"
#include "ModuleSide.h"
#include "NetParamRecord.h"
#include "ParamBlock.h"
#include "Reply.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace {

using namespace velqor;

void Require(bool condition) {
    if (!condition)
        std::abort();
}

// What every decoded reply must hold, whatever the bytes were.
void CheckReply(const Reply& reply) {
    if (const auto* entry = std::get_if<DeviceEntry>(&reply))
        Require(entry->addressText.size() >= 7 && entry->addressText.size() <= 15);
    if (const auto* read = std::get_if<ReadNetReply>(&reply))
        for (size_t k = 0; k < CONNECTION_COUNT; ++k)
            Require(read->record.connection(k).targetAddress[TARGET_ADDRESS_MAX_TEXT] == 0);
    if (const auto* unhandled = std::get_if<UnhandledReply>(&reply))
        // A device parameter reply without a result lands here too.
        Require(unhandled->command != CMD_SEARCH && unhandled->command != CMD_READ_NET &&
                unhandled->command != CMD_WRITE_NET);
}

// The view agrees with the bytes it was made from.
void CheckFrameView(const FrameView& frame, std::span<const uint8_t> datagram) {
    Require(frame.datagram.data() == datagram.data() && frame.datagram.size() == datagram.size());
    Require(frame.command == datagram[3]);
    Require(frame.lengthField == ((datagram[1] << 8) | datagram[2]));
    Require(frame.payload.data() == datagram.data() + 4);
    Require(frame.payload.size() + MIN_FRAME_SIZE == datagram.size());
    const auto mac = frame.mac();
    Require(mac.has_value() == (frame.payload.size() >= MAC_SIZE));
    if (mac)
        Require(std::equal(mac->begin(), mac->end(), datagram.begin() + FRAME_MAC_OFFSET));
    const auto data = frame.data();
    if (!data.empty())
        Require(data.data() == datagram.data() + FRAME_DATA_OFFSET &&
                data.size() + MAC_SIZE == frame.payload.size());
}

// A record decoded from a reply goes back out byte for byte in a write.
void CheckNetRecordRoundTrip(const FrameView& frame) {
    const auto reply = DecodeReadNetReply(frame);
    if (!reply)
        return;
    Require(reply->mac == frame.mac());
    const auto request = EncodeWriteNetRequest(reply->record, reply->mac);
    Require(request.size() == NET_FRAME_SIZE);
    Require(std::memcmp(request.data() + NET_FRAME_RECORD_OFFSET, reply->record.bytes.data(),
                        NET_RECORD_SIZE) == 0);
    Require(ParseFrame(request, LEAD_REQUEST).has_value());
}

// Every decoder that takes a checked frame, whatever its command.
void DecodeEveryWay(const FrameView& frame) {
    if (const auto entry = DecodeSearchReply(frame))
        Require(entry->addressText.size() >= 7 && entry->addressText.size() <= 15);
    if (const auto result = DecodeWriteNetResult(frame))
        Require(result->mac == frame.mac() && result->status == frame.datagram[FRAME_DATA_OFFSET]);
    if (const auto reply = DecodeDeviceParamReply(frame)) {
        Require(reply->mac == frame.mac());
        if (reply->kind == DeviceParamReplyKind::WriteAcknowledged)
            Require(reply->elements.empty());
    }
    CheckNetRecordRoundTrip(frame);
}

DeviceParamStore StoreFrom(std::span<const ParamElement> elements) {
    DeviceParamStore store;
    ApplyParamElements(elements, store);
    return store;
}

// A store taken from a read block, written out and decoded back, is the same store.
void CheckParamBlockRoundTrip(std::span<const uint8_t> block) {
    const auto decoded = DecodeParamBlock(block);
    if (!decoded || decoded->operation != PARAM_OP_READ)
        return;
    for (const ParamElement& element : decoded->elements)
        Require(ParamTypeOf(element.id) != ParamType::Unknown);
    const DeviceParamStore store = StoreFrom(decoded->elements);
    const DeviceParamList list = StandardDeviceParamList();

    // As a module's read reply.
    const auto again = DecodeParamBlock(BuildValueBlock(PARAM_OP_READ, list, store));
    Require(again && again->operation == PARAM_OP_READ);
    Require(StoreFrom(again->elements) == store);

    // As the tool's write request.
    const auto written = BuildDeviceParamBlock(PARAM_OP_WRITE, list, store);
    Require(written.has_value());
    const auto elements = DecodeParamWriteRequest(*written);
    Require(elements.has_value());
    Require(StoreFrom(*elements) == store);
}

// What a module takes from a request: a write it would apply must re-encode to
// the same request.
void CheckModuleSide(std::span<const uint8_t> datagram) {
    const auto request = DecodeModuleRequest(datagram);
    if (!request)
        return;
    const CommandInfo* command = FindCommand(request->command);
    Require(request->mac.has_value() ==
            (command && command->addressesModule && datagram.size() >= ADDRESSED_FRAME_MIN_SIZE));
    if (request->netRecord && request->mac) {
        const auto frame = EncodeWriteNetRequest(*request->netRecord, *request->mac);
        Require(frame.size() == datagram.size());
        // The module does not read the length field (bytes 1-2); all else must match.
        Require(frame[0] == datagram[0]);
        Require(std::memcmp(frame.data() + 3, datagram.data() + 3, frame.size() - 3) == 0);
    }
    const std::span<const uint8_t> block = request->paramBlock;
    Require(ParamBlockOperation(block).has_value() == (block.size() >= PARAM_BLOCK_HEADER));
    if (const auto list = DecodeParamReadRequest(block)) {
        const DeviceParamStore store;
        const auto decoded = DecodeParamBlock(BuildParamReadReplyBlock(*list, store));
        Require(decoded && decoded->operation == PARAM_OP_READ);
        // The reply carries a value for every known identifier asked for, in order.
        std::vector<int32_t> known;
        for (int32_t id : list->items())
            if (ParamTypeOf(id) != ParamType::Unknown)
                known.push_back(id);
        Require(ElementIds(decoded->elements) == known);
    }
    if (const auto elements = DecodeParamWriteRequest(block)) {
        DeviceParamStore store;
        ApplyParamElements(*elements, store);
    }
}

// A decoded reply came with the reply lead and is the alternative of its command.
void CheckReplyMatchesCommand(const Reply& reply, std::span<const uint8_t> datagram) {
    Require(datagram.size() >= MIN_FRAME_SIZE && datagram[0] == LEAD_REPLY);
    const uint8_t command = datagram[3];
    if (const auto* unhandled = std::get_if<UnhandledReply>(&reply)) {
        Require(unhandled->command == command);
        Require(command != CMD_SEARCH && command != CMD_READ_NET && command != CMD_WRITE_NET);
        return;
    }
    const uint8_t expected[] = {CMD_SEARCH, CMD_READ_NET, CMD_WRITE_NET, CMD_DEVICE_PARAMS};
    Require(reply.index() < std::size(expected) && expected[reply.index()] == command);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > MAX_DATAGRAM)
        return 0;
    // An exact-size heap copy lets ASan catch any read past the datagram.
    auto copy = std::make_unique<uint8_t[]>(size);
    if (size > 0)
        std::memcpy(copy.get(), data, size);
    const std::span<const uint8_t> datagram(copy.get(), size);

    if (const auto reply = DecodeReply(datagram)) {
        CheckReplyMatchesCommand(*reply, datagram);
        CheckReply(*reply);
    }

    for (uint8_t lead : {LEAD_REPLY, LEAD_REQUEST}) {
        const auto frame = ParseFrame(datagram, lead);
        Require(frame.has_value() ==
                (size >= MIN_FRAME_SIZE && datagram[0] == lead &&
                 ByteSum(datagram.subspan(3, size - 4)) == datagram[size - 1]));
        if (!frame)
            continue;
        CheckFrameView(*frame, datagram);
        DecodeEveryWay(*frame);
    }
    CheckParamBlockRoundTrip(datagram);
    CheckModuleSide(datagram);
    return 0;
}
