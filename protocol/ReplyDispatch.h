#pragma once
// Checks each received datagram and routes a reply to its handler by command.
// Holds no window code: the window (or any other front end) implements ReplyHandler.

#include "DeviceParams.h"
#include "Discovery.h"
#include "Mac.h"
#include "NetParamRecord.h"

#include <cstdint>
#include <span>

namespace velqor {

// What replies are decoded against and into.
struct ConfigState {
    Mac selectedDeviceMac{}; // all zero until a module is chosen
    NetParamRecord netParamRecord;
    DeviceParamStore deviceParamStore;
};

class ReplyHandler {
public:
    virtual ~ReplyHandler() = default;
    // CMD_SEARCH reply.
    virtual void onSearchReply(const DeviceEntry& entry) = 0;
    // CMD_READ_NET reply for the selected module; the record already holds it.
    virtual void onReadNetReply(const NetParamRecord& record) = 0;
    // CMD_WRITE_NET result from any module; 1 means the module took the record.
    virtual void onWriteNetResult(uint8_t status) = 0;
    // CMD_DEVICE_PARAMS reply with a non-zero length field; a completed read has
    // already been applied to the store.
    virtual void onDeviceParamReply(DeviceParamResult result) = 0;
    // A valid reply whose command is not decoded (0x06, 0x0F, unknown codes).
    virtual void onUnhandledReply(uint8_t command) = 0;
};

enum class DispatchOutcome { Dropped, Routed };

// Dropped: shorter than 5 bytes, not a reply, bad checksum, a read reply for
// another MAC, or a reply too short for the fields its handler needs. A dropped
// datagram changes no state and calls no handler.
DispatchOutcome DispatchReply(std::span<const uint8_t> datagram, ConfigState& state,
                              ReplyHandler& handler);

} // namespace velqor
