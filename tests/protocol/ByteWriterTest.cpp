/*
 * Compares the bytes that ByteWriter produces with bytes written out by hand, then reads a chained
 * write back through ByteReader, so that the two agree on order and width. Floats are compared by
 * their bits, because == takes 0.0 and -0.0 as equal and a not-a-number as unlike itself.
 */
#include "TestBytes.h"

#include "ByteReader.h"
#include "ByteWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>

namespace velqor {
namespace {

using test::Bytes;
using test::Hex;

TEST(ByteWriter, WritesEachValueInItsByteOrder) {
    struct Case {
        const char* what;
        std::function<void(ByteWriter&)> write;
        Bytes expected;
    };
    // 25.5 has the bits 0x41CC0000, so it is written as 00 00 CC 41. The chained row mixes both
    // orders in one buffer: 0x0133 goes high byte first as 01 33, and 2000, which is 0x07D0, low
    // byte first as D0 07.
    const Case cases[] = {
        {"u8", [](ByteWriter& w) { w.u8(0xA5); }, Hex("A5")},
        {"u16 little-endian", [](ByteWriter& w) { w.u16le(0x1234); }, Hex("34 12")},
        {"u16 big-endian", [](ByteWriter& w) { w.u16be(0x1234); }, Hex("12 34")},
        {"u32 little-endian", [](ByteWriter& w) { w.u32le(0xC0A80009); }, Hex("09 00 A8 C0")},
        {"float as its bits, little-endian", [](ByteWriter& w) { w.f32le(25.5f); },
         Hex("00 00 CC 41")},
        {"negative zero keeps its sign bit", [](ByteWriter& w) { w.f32le(-0.0f); },
         Hex("00 00 00 80")},
        {"bytes as given", [](ByteWriter& w) { w.bytes(Hex("01 02 03")); }, Hex("01 02 03")},
        {"zeros", [](ByteWriter& w) { w.zeros(3); }, Hex("00 00 00")},
        {"nothing", [](ByteWriter&) {}, {}},
        {"a frame head, chained",
         [](ByteWriter& w) { w.u8(0xAA).u16be(0x0133).u8(0x04).u16le(2000).zeros(1); },
         Hex("AA 01 33 04 D0 07 00")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows longer than two bytes show that the reserve is no limit and that growing keeps
        // what was written before.
        ByteWriter writer(2); // a reserve smaller than what is written
        c.write(writer);
        EXPECT_EQ(writer.size(), c.expected.size());
        const auto view = writer.view();
        EXPECT_EQ(Bytes(view.begin(), view.end()), c.expected);
        // Taken last, so that the size and view checks don't depend on what take() leaves in the
        // writer.
        EXPECT_EQ(writer.take(), c.expected);
    }
}

TEST(ByteWriter, ByteReaderReadsBackWhatItWrote) {
    ByteWriter writer;
    // No value reads the same in both byte orders: 0xBEEF read the wrong way would be 0xEFBE. The
    // five values take 1 + 2 + 2 + 4 + 4 = 13 bytes, and the reader must end with none left.
    writer.u8(0x7F).u16le(0xBEEF).u16be(0xCAFE).u32le(0xDEADBEEF).f32le(-0.5f);
    const Bytes bytes = writer.take();
    ByteReader reader(bytes);
    EXPECT_EQ(reader.u8(), 0x7F);
    EXPECT_EQ(reader.u16le(), 0xBEEF);
    EXPECT_EQ(reader.u16be(), 0xCAFE);
    EXPECT_EQ(reader.u32le(), 0xDEADBEEFu);
    EXPECT_EQ(FloatBits(reader.f32le()), FloatBits(-0.5f));
    EXPECT_TRUE(reader.ok());
    EXPECT_EQ(reader.remaining(), 0u);
}

TEST(FloatBits, AreTheFloatsOwnBitsBothWays) {
    const std::pair<float, uint32_t> cases[] = {
        {0.0f, 0x00000000},  {-0.0f, 0x80000000},
        {1.0f, 0x3F800000},  {25.5f, 0x41CC0000},
        {-0.5f, 0xBF000000}, {std::numeric_limits<float>::infinity(), 0x7F800000},
    };
    for (const auto& [value, bits] : cases) {
        SCOPED_TRACE(bits);
        EXPECT_EQ(FloatBits(value), bits);
        // Goes from bits to float and back, so the sign of negative zero and infinity have to
        // survive both conversions.
        EXPECT_EQ(FloatBits(FloatFromBits(bits)), bits);
    }
    // A not-a-number's payload survives the trip.
    EXPECT_EQ(FloatBits(FloatFromBits(0x7FC12345)), 0x7FC12345u);
}

} // namespace
} // namespace velqor
