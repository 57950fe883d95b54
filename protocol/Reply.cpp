#include "Reply.h"

namespace velqor {

namespace {

template <typename Decoded> std::optional<Reply> AsReply(std::optional<Decoded> decoded) {
    if (!decoded)
        return std::nullopt;
    return Reply(std::move(*decoded));
}

} // namespace

std::optional<Reply> DecodeReply(std::span<const uint8_t> datagram) {
    const auto frame = ParseFrame(datagram, LEAD_REPLY);
    if (!frame)
        return std::nullopt;
    // The length field is read for device parameters only; the other replies are
    // located by their fixed offsets.
    switch (frame->command) {
    case CMD_SEARCH:
        return AsReply(DecodeSearchReply(*frame));
    case CMD_READ_NET:
        return AsReply(DecodeReadNetReply(*frame));
    case CMD_WRITE_NET:
        return AsReply(DecodeWriteNetResult(*frame));
    case CMD_DEVICE_PARAMS:
        if (frame->lengthField == 0)
            return std::nullopt;
        if (auto reply = DecodeDeviceParamReply(*frame))
            return Reply(std::move(*reply));
        return Reply(UnhandledReply{frame->command});
    default:
        return Reply(UnhandledReply{frame->command});
    }
}

} // namespace velqor
