#pragma once
// Routes a decoded reply to its handler by command, against the chosen module's
// state. Holds no window code: the window (or any other front end) implements
// ReplyHandler.

#include "DeviceParams.h"
#include "Discovery.h"
#include "Mac.h"
#include "NetParamRecord.h"
#include "ParamBlock.h"
#include "Reply.h"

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
    // CMD_DEVICE_PARAMS reply with a result; a completed read has already been
    // applied to the store.
    virtual void onDeviceParamReply(DeviceParamReplyKind kind) = 0;
    // A valid reply the tool takes nothing from.
    virtual void onUnhandledReply(uint8_t command) = 0;
};

enum class DispatchOutcome { Dropped, Routed };

// Dropped: what DecodeReply drops, and a read reply for another MAC. A dropped
// datagram changes no state and calls no handler.
DispatchOutcome DispatchReply(std::span<const uint8_t> datagram, ConfigState& state,
                              ReplyHandler& handler);

} // namespace velqor
