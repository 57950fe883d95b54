#include "Reply.h"

namespace velqor {

namespace {

template <typename Decoded> std::optional<Reply> AsReply(std::optional<Decoded> decoded) {
    if (!decoded)
        return std::nullopt;
    return Reply(std::move(*decoded));
}

// The shortest reply each decoder reads; zero for commands read whole at any size.
size_t ReplyMinimumSize(uint8_t command) {
    switch (command) {
    case CMD_SEARCH:
        return SEARCH_REPLY_MIN_SIZE;
    case CMD_READ_NET:
        return NET_FRAME_SIZE;
    case CMD_WRITE_NET:
        return WRITE_NET_RESULT_MIN_SIZE;
    default:
        return 0;
    }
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

std::optional<FrameDrop> WhyDropped(std::span<const uint8_t> datagram, size_t oversizeLength) {
    using Why = FrameDrop::Why;
    if (oversizeLength > 0 || datagram.size() > MAX_DATAGRAM)
        return FrameDrop{.why = Why::TooLong,
                         .size = oversizeLength > 0 ? oversizeLength : datagram.size(),
                         .limit = MAX_DATAGRAM};
    if (auto fault = EnvelopeFault(datagram))
        return fault;
    if (datagram[0] == LEAD_REQUEST || DecodeReply(datagram))
        return std::nullopt;
    // A sound reply envelope its command's decoder refused.
    const uint8_t command = datagram[3];
    if (command == CMD_DEVICE_PARAMS)
        return FrameDrop{.why = Why::ZeroLengthField, .size = datagram.size(), .command = command};
    return FrameDrop{.why = Why::ReplyTooShort,
                     .size = datagram.size(),
                     .limit = ReplyMinimumSize(command),
                     .command = command};
}

} // namespace velqor
