#pragma once
// Checks on frames that report through gtest: for the test binaries only, so
// they live apart from the gtest-free support library.

#include "TestBytes.h"

#include "ConfigFrame.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace velqor::test {

// The frame of a reply; the view keeps pointing into the datagram. A wrong
// envelope fails the test and gives an empty view, which every decoder refuses.
inline FrameView ReplyFrame(std::span<const uint8_t> datagram) {
    const auto frame = ParseFrame(datagram, LEAD_REPLY);
    EXPECT_TRUE(frame.has_value()) << "the reply's envelope was refused";
    return frame.value_or(FrameView{});
}

// 0, 1, ... count - 1: every size of a datagram cut short of count bytes.
inline std::vector<size_t> SizesBelow(size_t count) {
    std::vector<size_t> sizes(count);
    for (size_t i = 0; i < count; ++i)
        sizes[i] = i;
    return sizes;
}

// Cuts the reply full to each size, its checksum made right and the rest still
// in memory after it, so that only the size can get it refused: the envelope is
// taken from MIN_FRAME_SIZE bytes on, and decode gives nothing for any cut.
template <typename Decode>
void ExpectCutsRefused(const Bytes& full, const std::vector<size_t>& sizes, Decode decode) {
    for (const size_t size : sizes) {
        SCOPED_TRACE(size);
        const Guarded cut(ChecksumAt(full, size));
        const auto frame = ParseFrame(cut.first(size), LEAD_REPLY);
        ASSERT_EQ(frame.has_value(), size >= MIN_FRAME_SIZE);
        if (frame) {
            EXPECT_FALSE(decode(*frame).has_value());
        }
    }
}

} // namespace velqor::test
