// Feeds arbitrary datagrams through validation, routing and every decoder, and
// checks that what decodes re-encodes to the same values.

#include "protocol/ConfigFrame.h"
#include "protocol/DeviceParams.h"
#include "protocol/Discovery.h"
#include "protocol/ModuleSide.h"
#include "protocol/NetParamRecord.h"
#include "protocol/ReplyDispatch.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

namespace {

using namespace velqor;

void Require(bool condition) {
    if (!condition)
        std::abort();
}

class CheckingHandler : public ReplyHandler {
public:
    void onSearchReply(const DeviceEntry& entry) override {
        Require(entry.addressText.size() >= 7 && entry.addressText.size() <= 15);
    }
    void onReadNetReply(const NetParamRecord& record) override {
        for (size_t k = 0; k < CONNECTION_COUNT; ++k)
            Require(record.connection(k).targetAddress[TARGET_ADDRESS_MAX_TEXT] == 0);
    }
    void onWriteNetResult(uint8_t) override {}
    void onDeviceParamReply(DeviceParamResult) override {}
    void onUnhandledReply(uint8_t command) override {
        Require(command != CMD_SEARCH && command != CMD_READ_NET && command != CMD_WRITE_NET &&
                command != CMD_DEVICE_PARAMS);
    }
};

// A record decoded from a reply goes back out byte for byte in a write.
void CheckNetRecordRoundTrip(std::span<const uint8_t> datagram) {
    if (datagram.size() < 10)
        return;
    Mac mac{};
    std::memcpy(mac.data(), datagram.data() + 4, mac.size());
    NetParamRecord record;
    if (!DecodeReadNetReply(datagram, mac, record))
        return;
    const auto frame = EncodeWriteNetRequest(record, mac);
    Require(std::memcmp(frame.data() + NET_FRAME_RECORD_OFFSET, record.bytes.data(),
                        NET_RECORD_SIZE) == 0);
    Require(HasValidEnvelope(frame, LEAD_REQUEST));
}

// A store parsed from a block, written out and parsed back, is the same store.
void CheckParamBlockRoundTrip(std::span<const uint8_t> block) {
    DeviceParamStore store;
    if (ParseDeviceParamBlock(block, store) != PARAM_OP_READ)
        return;
    const DeviceParamList list = StandardDeviceParamList();
    std::array<uint8_t, PARAM_BLOCK_MAX> out{};
    const uint16_t length = BuildDeviceParamBlock(PARAM_OP_WRITE, list, store, out);
    out[0] = static_cast<uint8_t>(PARAM_OP_READ);
    out[1] = static_cast<uint8_t>(PARAM_OP_READ >> 8);
    DeviceParamStore again;
    Require(ParseDeviceParamBlock(std::span<const uint8_t>(out.data(), length), again) ==
            PARAM_OP_READ);
    Require(again == store);
}

// What a module takes from a request: a write it would apply must re-encode to
// the same request.
void CheckModuleSide(std::span<const uint8_t> datagram) {
    const auto request = DecodeModuleRequest(datagram);
    if (!request)
        return;
    if (request->netRecord && request->mac) {
        const auto frame = EncodeWriteNetRequest(*request->netRecord, *request->mac);
        Require(std::memcmp(frame.data(), datagram.data(), frame.size()) == 0);
    }
    const std::span<const uint8_t> block = request->paramBlock;
    ParamBlockOperation(block);
    if (const auto list = DecodeParamReadRequest(block)) {
        DeviceParamStore store;
        std::array<uint8_t, PARAM_BLOCK_MAX> out{};
        const uint16_t length = BuildParamReadReplyBlock(*list, store, out);
        DeviceParamStore parsed;
        Require(ParseDeviceParamBlock(std::span<const uint8_t>(out.data(), length), parsed) ==
                PARAM_OP_READ);
    }
    DeviceParamStore store;
    ApplyParamWriteRequest(block, store);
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

    ConfigState state;
    CheckingHandler handler;
    DispatchReply(datagram, state, handler);

    DecodeSearchReply(datagram);
    WriteNetResultStatus(datagram);
    DeviceParamStore store;
    HandleDeviceParamReply(datagram, store);
    CheckNetRecordRoundTrip(datagram);
    CheckParamBlockRoundTrip(datagram);
    CheckModuleSide(datagram);
    return 0;
}
