#include "ReplyDispatch.h"

#include "ConfigFrame.h"

namespace velqor {

DispatchOutcome DispatchReply(std::span<const uint8_t> datagram, ConfigState& state,
                              ReplyHandler& handler) {
    if (!HasValidEnvelope(datagram, LEAD_REPLY))
        return DispatchOutcome::Dropped;

    // The length field is read for device parameters only; the other replies are
    // located by their fixed offsets.
    const uint8_t command = datagram[3];
    switch (command) {
    case CMD_SEARCH: {
        const auto entry = DecodeSearchReply(datagram);
        if (!entry)
            return DispatchOutcome::Dropped;
        handler.onSearchReply(*entry);
        return DispatchOutcome::Routed;
    }
    case CMD_READ_NET:
        if (!DecodeReadNetReply(datagram, state.selectedDeviceMac, state.netParamRecord))
            return DispatchOutcome::Dropped;
        handler.onReadNetReply(state.netParamRecord);
        return DispatchOutcome::Routed;
    case CMD_WRITE_NET: {
        const auto status = WriteNetResultStatus(datagram);
        if (!status)
            return DispatchOutcome::Dropped;
        handler.onWriteNetResult(*status);
        return DispatchOutcome::Routed;
    }
    case CMD_DEVICE_PARAMS:
        if (FrameLengthField(datagram) == 0)
            return DispatchOutcome::Dropped;
        handler.onDeviceParamReply(HandleDeviceParamReply(datagram, state.deviceParamStore));
        return DispatchOutcome::Routed;
    default:
        handler.onUnhandledReply(command);
        return DispatchOutcome::Routed;
    }
}

} // namespace velqor
