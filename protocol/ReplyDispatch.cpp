/*
 * Decodes one datagram and passes the result to the handler method for its type. State is updated
 * before the handler is called, so a handler that looks at ConfigState sees the new values. A
 * datagram that does not decode ends the work before either step.
 */
#include "ReplyDispatch.h"

#include <type_traits>

namespace velqor {

DispatchOutcome DispatchReply(std::span<const uint8_t> datagram, ConfigState& state,
                              ReplyHandler& handler) {
    const auto reply = DecodeReply(datagram);
    if (!reply)
        return DispatchOutcome::Dropped;
    return std::visit(
        [&](const auto& r) {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, DeviceEntry>) {
                handler.onSearchReply(r);
            } else if constexpr (std::is_same_v<R, ReadNetReply>) {
                // Checked before the record is stored, so another module's reply cannot replace
                // the selected module's record.
                if (r.mac != state.selectedDeviceMac)
                    return DispatchOutcome::Dropped;
                state.netParamRecord = r.record;
                handler.onReadNetReply(state.netParamRecord);
            } else if constexpr (std::is_same_v<R, WriteNetResult>) {
                handler.onWriteNetResult(r.status);
            } else if constexpr (std::is_same_v<R, DeviceParamReply>) {
                // A write acknowledgement carries no elements, so the store changes for a
                // completed read alone.
                ApplyParamElements(r.elements, state.deviceParamStore);
                handler.onDeviceParamReply(r.kind);
            } else {
                handler.onUnhandledReply(r.command);
            }
            return DispatchOutcome::Routed;
        },
        *reply);
}

} // namespace velqor
