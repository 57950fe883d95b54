#pragma once
// Named samples shared by the tests: device parameter stores, network records
// and the protocol's worked examples. Tests that need different values on
// purpose use another named sample here, never an edited copy of one.

#include "TestBytes.h"

#include "DeviceParams.h"
#include "NetParamRecord.h"

#include <array>
#include <cstddef>
#include <iosfwd>

namespace velqor {

// Lets failed comparisons show the fields, floats with their bits.
void PrintTo(const DeviceParamStore& store, std::ostream* os);

namespace test {

// --- Device parameter stores -------------------------------------------------

// Every field a different value that no test writes, so any change shows.
DeviceParamStore SentinelStore();

// The values of the write request's worked example (the simulator's first
// module holds them too).
DeviceParamStore WriteExampleStore();

// A module set up away from the worked example: every field differs from
// WriteExampleStore(), the relays use all three positions, and the device page
// shows each value exactly.
DeviceParamStore TypicalStore();

// Values at the edges of what the device page shows so that they go back
// unchanged: decimals it must not round away, a large number, negative zero, a
// module's not-a-number, a relay position with no entry, 255 for none selected.
DeviceParamStore EdgeStore();

// The worked example with the humidity lower relay left unselected (255) and a
// fractional humidity calibration: the store of the dissector's sample capture.
DeviceParamStore CaptureStore();

// The store after the read reply example was applied: its temperature upper
// limit 25.5 and Modbus address 3, every other field as it was.
DeviceParamStore WithReadReplyExample(DeviceParamStore store);

// --- Network parameter records -------------------------------------------------

// Record offsets of the last byte of each target address field.
inline constexpr std::array<size_t, 8> TARGET_ADDRESS_TERMINATORS{53,  87,  121, 155,
                                                                  189, 223, 257, 291};

// 300 record bytes in which every byte differs from its neighbours and none is
// zero, the address terminators included.
Bytes PatternRecord();

// The pattern as a read reply gives it: every target address terminated in its
// 30th byte.
NetParamRecord TerminatedPatternRecord();

// A module's record unlike the network page's start-up values and the
// simulator's modules: static 10.1.2.3/16, gateway 10.1.0.1, two connections,
// "TCP Server", ports 600 + k and 700 + k, target addresses 10.1.0.(20 + k).
NetParamRecord TypicalRecord();

// The record the network page fills from its start-up values with "TCP Server"
// chosen: the record of the write request's worked example.
NetParamRecord StartUpRecord();

// That worked example as it goes out for module 0A-1B-2C-00-00-01, written out
// byte by byte: 311 bytes, checksum 40.
Bytes WriteNetExampleFrame();

// The record of the dissector's sample capture: carried bytes and a byte after a
// terminator that must travel as they are, and a code page 936 target address.
NetParamRecord CaptureRecord();

// --- Device parameter frames of the worked examples ----------------------------

// The write block of the standard list for WriteExampleStore().
inline constexpr const char* WRITE_EXAMPLE_BLOCK =
    "02 80 0D F8 00 04 00 00 F0 41 F9 00 04 00 00 20 41 FA 00 04 00 00 80 3F 01 01 01 01 02 01 "
    "01 00 03 01 04 00 00 A0 42 04 01 04 00 00 A0 41 05 01 04 00 00 00 40 0C 01 01 02 0D 01 01 "
    "00 FC 00 04 00 00 00 BF 07 01 04 00 00 00 00 2A 00 01 01";

// The read reply example: module 0A-1B-2C-00-00-01 reports a temperature upper
// limit of 25.5 and Modbus address 3.
inline constexpr const char* READ_REPLY_EXAMPLE =
    "55 00 15 09 0A 1B 2C 00 00 01 01 80 02 F8 00 04 00 00 CC 41 2A 00 01 03 15";
// Its parameter block.
inline constexpr const char* READ_REPLY_EXAMPLE_BLOCK = "01 80 02 F8 00 04 00 00 CC 41 2A 00 01 03";

// The shortest write acknowledgement, from the same module.
inline constexpr const char* WRITE_ACK_EXAMPLE = "55 00 0A 09 0A 1B 2C 00 00 01 02 80 00 DD";

} // namespace test
} // namespace velqor
