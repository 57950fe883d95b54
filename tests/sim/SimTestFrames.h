#pragma once
// Replies as the tool takes them apart: the checked frame that every decoder reads.

#include "ConfigFrame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>

namespace velqor::sim::test {

// The frame of a reply; the view keeps pointing into the datagram. A wrong
// envelope fails the test and gives an empty view, which every decoder refuses.
inline FrameView ReplyFrame(std::span<const uint8_t> datagram) {
    const auto frame = ParseFrame(datagram, LEAD_REPLY);
    EXPECT_TRUE(frame.has_value()) << "the reply's envelope was refused";
    return frame.value_or(FrameView{});
}

} // namespace velqor::sim::test
