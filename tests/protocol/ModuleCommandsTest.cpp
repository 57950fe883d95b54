/*
 * Compares two encoded commands, the factory reset and the MAC change, with complete frames
 * written out as hex. Both carry the MAC of the module they are meant for straight after the
 * command byte, and the zero and all-FF rows show that the reset encoder takes those MACs without
 * refusing them.
 */
#include "TestBytes.h"

#include "ModuleCommands.h"

#include <gtest/gtest.h>

namespace velqor {
namespace {

using test::Bytes;
using test::Hex;

TEST(FactoryResetRequest, IsElevenBytesAddressedByTheSelectedMac) {
    struct Case {
        Mac mac;
        Bytes expected;
    };
    // Length 07 is the command and six MAC bytes. In the first row 06 + 0A + 1B + 2C + 01 gives 58
    // in hex.
    const Case cases[] = {
        {{0x0A, 0x1B, 0x2C, 0x00, 0x00, 0x01}, Hex("AA 00 07 06 0A 1B 2C 00 00 01 58")},
        {{0x02, 0x00, 0x00, 0x12, 0x34, 0x56}, Hex("AA 00 07 06 02 00 00 12 34 56 A4")},
        // Nothing chosen yet: six zero bytes.
        {{}, Hex("AA 00 07 06 00 00 00 00 00 00 06")},
        // 06 + 6 * FF = 0x600: the checksum wraps to 00.
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, Hex("AA 00 07 06 FF FF FF FF FF FF 00")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test::HexText(c.expected));
        EXPECT_EQ(EncodeFactoryResetRequest(c.mac), c.expected);
    }
}

TEST(WriteMacRequest, CarriesThePresentMacThenTheNewOne) {
    struct Case {
        Mac mac;
        Mac newMac;
        Bytes expected;
    };
    // Length 0D is the command and two MACs, 1 + 12 = 13. In the second row 0F + 9E + 9F is 0x14C,
    // of which the low byte 4C is sent.
    const Case cases[] = {
        {{0x0A, 0x1B, 0x2C, 0x00, 0x00, 0x01},
         {0x0A, 0x1B, 0x2C, 0x00, 0x00, 0x02},
         Hex("AA 00 0D 0F 0A 1B 2C 00 00 01 0A 1B 2C 00 00 02 B4")},
        {{0x02, 0x00, 0x00, 0x12, 0x34, 0x56},
         {0x02, 0x00, 0x00, 0x12, 0x34, 0x57},
         Hex("AA 00 0D 0F 02 00 00 12 34 56 02 00 00 12 34 57 4C")},
        // The same MAC again is still sent.
        {{0x0A, 0x1B, 0x2C, 0x00, 0x00, 0x01},
         {0x0A, 0x1B, 0x2C, 0x00, 0x00, 0x01},
         Hex("AA 00 0D 0F 0A 1B 2C 00 00 01 0A 1B 2C 00 00 01 B3")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test::HexText(c.expected));
        EXPECT_EQ(EncodeWriteMacRequest(c.mac, c.newMac), c.expected);
    }
}

} // namespace
} // namespace velqor
