/*
 * Checks device parameter code from the identifier table, store, list and catalogue up to built
 * and decoded blocks and whole frames. Build and ListOf make request blocks; Parse and Handle
 * decode bytes and apply the resulting elements to a sentinel store. Comparing that whole store
 * shows a wrong, missing or stray write at once. Decoding and applying are two steps, so a refused
 * block yields no elements and the store stays as it was. Expected bytes are written out as hex;
 * inside a block, words, identifiers and floats go low byte first.
 */
#include "Samples.h"
#include "TestBytes.h"

#include "ByteWriter.h"
#include "ConfigFrame.h"
#include "DeviceParams.h"
#include "ParamBlock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace velqor {
namespace {

using namespace test;

// The bytes stand in the order in which they travel: the expected frames below carry 0A 1B 2C 00
// 00 01 straight after the command byte.
const Mac kModule{0x0A, 0x1B, 0x2C, 0x00, 0x00, 0x01};

// The read word 0x8001 as 01 80, the count 0x0D for 13, then two bytes per identifier, so 248 is
// F8 00. A read request has no length bytes or values, which makes 2 + 1 + 13 * 2 = 29 bytes.
const char* const kReadBlock = "01 80 0D F8 00 F9 00 FA 00 01 01 02 01 03 01 04 01 05 01 0C 01 "
                               "0D 01 FC 00 07 01 2A 00";

// The block BuildDeviceParamBlock gives; empty bytes when it gives none, which
// the test then reports.
Bytes Build(uint16_t operation, const DeviceParamList& list, const DeviceParamStore& store) {
    const std::optional<Bytes> block = BuildDeviceParamBlock(operation, list, store);
    // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros work only in functions
    // returning void. The caller goes on with empty bytes and its own comparison fails too.
    EXPECT_TRUE(block.has_value()) << "operation " << operation;
    return block.value_or(Bytes{});
}

// Duplicates and unknown identifiers may be passed; only a refused append is reported as a
// failure.
DeviceParamList ListOf(std::initializer_list<int32_t> ids) {
    DeviceParamList list;
    for (int32_t id : ids)
        EXPECT_TRUE(list.append(id));
    return list;
}

// Decodes a block handed over inside guard bytes and applies what it gives to
// the sentinel store.
struct Parsed {
    std::optional<uint16_t> word; // empty when the block was refused
    // Starts as the sentinel store, so a field that no element set still holds its value between
    // 101 and 113.
    DeviceParamStore store;
    std::vector<int32_t> ids; // of the elements applied, in block order
};
Parsed Parse(const Bytes& block) {
    Parsed parsed{std::nullopt, SentinelStore(), {}};
    const Guarded guarded(block);
    if (const std::optional<ParamBlock> decoded = DecodeParamBlock(guarded.span())) {
        parsed.word = decoded->operation;
        // Reached only when the whole block decoded. Applying elements while still decoding would
        // leave a store half changed when a later element turns out to be cut.
        ApplyParamElements(decoded->elements, parsed.store);
        parsed.ids = ElementIds(decoded->elements);
    }
    return parsed;
}

// A CMD_DEVICE_PARAMS reply from the module: the given length field, the payload
// after the MAC as given, and a right checksum.
Bytes DeviceParamReplyFrame(uint16_t lengthField, const Bytes& afterMac) {
    // The test:: prefix is needed: this two-argument function hides the shared three-argument one
    // from unqualified lookup.
    return test::DeviceParamReplyFrame(lengthField, kModule, afterMac);
}

// A reply decoded as the tool does, and its values applied to the sentinel store.
struct Handled {
    std::optional<DeviceParamReply> reply; // empty: no result
    DeviceParamStore store;
};
Handled Handle(std::span<const uint8_t> datagram) {
    Handled handled{std::nullopt, SentinelStore()};
    const auto frame = ParseFrame(datagram, LEAD_REPLY);
    // A bad envelope means the test data is wrong, so it is reported here. Otherwise a test that
    // expects no result would pass without reaching the reply decoder.
    EXPECT_TRUE(frame.has_value()) << "the test's reply has a bad envelope";
    if (!frame)
        return handled;
    handled.reply = DecodeDeviceParamReply(*frame);
    if (handled.reply)
        ApplyParamElements(handled.reply->elements, handled.store);
    return handled;
}

// Folds "no result" and the kind into one value, so a single comparison covers both. Tests use
// ASSERT_EQ on it before reading handled.reply, because an empty optional never equals a kind and
// the test then stops ahead of the dereference.
std::optional<DeviceParamReplyKind> KindOf(const Handled& handled) {
    if (!handled.reply)
        return std::nullopt;
    return handled.reply->kind;
}

TEST(ParamTypes, EveryIdentifierOfTheTableHasItsTypeAndLength) {
    struct Case {
        int32_t id;
        ParamType type;
        uint8_t length;
    };
    // The unknown entries include near misses: 251 and 253 lie on either side of 252, 0x012A has
    // the low byte of 42 and 0x01F8 that of 248. A lookup that kept only the low byte would take
    // the last two for known parameters.
    const Case cases[] = {
        {PARAM_MODBUS_ADDR, ParamType::U8, 1},
        {PARAM_TEMP_UPPER, ParamType::Float, 4},
        {PARAM_TEMP_LOWER, ParamType::Float, 4},
        {PARAM_TEMP_HYST, ParamType::Float, 4},
        {PARAM_TEMP_CALIB, ParamType::Float, 4},
        {PARAM_TEMP_UPPER_RELAY, ParamType::U8, 1},
        {PARAM_TEMP_LOWER_RELAY, ParamType::U8, 1},
        {PARAM_HUM_UPPER, ParamType::Float, 4},
        {PARAM_HUM_LOWER, ParamType::Float, 4},
        {PARAM_HUM_HYST, ParamType::Float, 4},
        {PARAM_HUM_CALIB, ParamType::Float, 4},
        {PARAM_HUM_UPPER_RELAY, ParamType::U8, 1},
        {PARAM_HUM_LOWER_RELAY, ParamType::U8, 1},
        {0, ParamType::Unknown, 0},
        {251, ParamType::Unknown, 0},
        {253, ParamType::Unknown, 0},
        {262, ParamType::Unknown, 0},
        {0x012A, ParamType::Unknown, 0},
        {0x01F8, ParamType::Unknown, 0},
        {-1, ParamType::Unknown, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(ParamTypeOf(c.id), c.type);
        EXPECT_EQ(ParamValueLength(c.id), c.length);
    }
    // The table above names the constants and would follow them if they changed. These literals
    // pin the numbers that go into the blocks.
    EXPECT_EQ(PARAM_MODBUS_ADDR, 42);
    EXPECT_EQ(PARAM_TEMP_UPPER, 248);
    EXPECT_EQ(PARAM_HUM_LOWER_RELAY, 269);
}

// Compares addresses, not values, so two identifiers leading to the same field are caught even
// when the fields hold equal values. An identifier of the other type, or an unknown one, must give
// null.
TEST(DeviceParamStore, EachIdentifierReachesItsOwnField) {
    DeviceParamStore s;
    const std::pair<int32_t, float*> floats[] = {
        {PARAM_TEMP_UPPER, &s.tempUpper}, {PARAM_TEMP_LOWER, &s.tempLower},
        {PARAM_TEMP_HYST, &s.tempHyst},   {PARAM_HUM_UPPER, &s.humUpper},
        {PARAM_HUM_LOWER, &s.humLower},   {PARAM_HUM_HYST, &s.humHyst},
        {PARAM_TEMP_CALIB, &s.tempCalib}, {PARAM_HUM_CALIB, &s.humCalib},
    };
    const std::pair<int32_t, uint8_t*> bytes[] = {
        {PARAM_TEMP_UPPER_RELAY, &s.tempUpperRelay}, {PARAM_TEMP_LOWER_RELAY, &s.tempLowerRelay},
        {PARAM_HUM_UPPER_RELAY, &s.humUpperRelay},   {PARAM_HUM_LOWER_RELAY, &s.humLowerRelay},
        {PARAM_MODBUS_ADDR, &s.modbusAddress},
    };
    // Access through the const reference must lead to the same fields as access through the store
    // itself.
    const DeviceParamStore& cs = s;
    for (const auto& [id, field] : floats) {
        SCOPED_TRACE(id);
        EXPECT_EQ(s.floatField(id), field);
        EXPECT_EQ(cs.floatField(id), field);
        EXPECT_EQ(s.byteField(id), nullptr);
    }
    for (const auto& [id, field] : bytes) {
        SCOPED_TRACE(id);
        EXPECT_EQ(s.byteField(id), field);
        EXPECT_EQ(cs.byteField(id), field);
        EXPECT_EQ(s.floatField(id), nullptr);
    }
    for (int32_t unknown : {0, 251, 0x012A, -1}) {
        SCOPED_TRACE(unknown);
        EXPECT_EQ(s.floatField(unknown), nullptr);
        EXPECT_EQ(s.byteField(unknown), nullptr);
    }
}

// Ordinary float comparison would get both cases wrong: -0.0f equals 0.0f although its bits are
// 0x80000000, and a NaN differs from itself. The decoding tests rely on bit comparison when they
// compare whole stores.
TEST(DeviceParamStore, ComparesFloatsByTheirBits) {
    DeviceParamStore a;
    DeviceParamStore b;
    b.tempCalib = -0.0f;
    EXPECT_FALSE(a == b);
    a.tempCalib = std::numeric_limits<float>::quiet_NaN();
    b.tempCalib = a.tempCalib;
    EXPECT_TRUE(a == b);
    b.modbusAddress = 1;
    EXPECT_FALSE(a == b);
}

TEST(DeviceParamList, StandardListHoldsThirteenIdentifiersInPageOrder) {
    const DeviceParamList list = StandardDeviceParamList();
    // Written as numbers because this order is also the element order of the standard request. It
    // is not ascending: 252 and 263, the two calibrations, come after 269, and 42 is last.
    EXPECT_EQ(
        std::vector<int32_t>(list.items().begin(), list.items().end()),
        (std::vector<int32_t>{248, 249, 250, 257, 258, 259, 260, 261, 268, 269, 252, 263, 42}));
}

// The same identifier a hundred times shows that the limit counts entries, not distinct
// identifiers. The refused append must leave both the count and the last entry as they were.
TEST(DeviceParamList, HoldsAHundredIdentifiersAndRefusesMore) {
    DeviceParamList list;
    for (int32_t i = 0; i < 100; ++i)
        ASSERT_TRUE(list.append(PARAM_MODBUS_ADDR));
    EXPECT_FALSE(list.append(PARAM_TEMP_UPPER));
    EXPECT_EQ(list.count, 100);
    EXPECT_EQ(list.items().back(), PARAM_MODBUS_ADDR);
}

TEST(DeviceParamCatalogue, HoldsEveryParameterInStandardOrderWithItsNames) {
    struct Row {
        int32_t id;
        ParamType type;
        bool relay;
        std::string_view key;
        std::string_view option;
    };
    const Row rows[] = {
        {PARAM_TEMP_UPPER, ParamType::Float, false, "tempUpper", "temp-upper"},
        {PARAM_TEMP_LOWER, ParamType::Float, false, "tempLower", "temp-lower"},
        {PARAM_TEMP_HYST, ParamType::Float, false, "tempHysteresis", "temp-hysteresis"},
        {PARAM_TEMP_UPPER_RELAY, ParamType::U8, true, "tempUpperRelay", "temp-upper-relay"},
        {PARAM_TEMP_LOWER_RELAY, ParamType::U8, true, "tempLowerRelay", "temp-lower-relay"},
        {PARAM_HUM_UPPER, ParamType::Float, false, "humUpper", "hum-upper"},
        {PARAM_HUM_LOWER, ParamType::Float, false, "humLower", "hum-lower"},
        {PARAM_HUM_HYST, ParamType::Float, false, "humHysteresis", "hum-hysteresis"},
        {PARAM_HUM_UPPER_RELAY, ParamType::U8, true, "humUpperRelay", "hum-upper-relay"},
        {PARAM_HUM_LOWER_RELAY, ParamType::U8, true, "humLowerRelay", "hum-lower-relay"},
        {PARAM_TEMP_CALIB, ParamType::Float, false, "tempCalibration", "temp-calibration"},
        {PARAM_HUM_CALIB, ParamType::Float, false, "humCalibration", "hum-calibration"},
        {PARAM_MODBUS_ADDR, ParamType::U8, false, "modbusAddress", "modbus-address"},
    };
    // Both sizes are asserted before the loop, since it indexes rows and the standard list with
    // the catalogue's index.
    ASSERT_EQ(DEVICE_PARAMS.size(), std::size(rows));
    const DeviceParamList standard = StandardDeviceParamList();
    ASSERT_EQ(standard.count, DEVICE_PARAMS.size());
    for (size_t i = 0; i < DEVICE_PARAMS.size(); ++i) {
        const DeviceParamInfo& param = DEVICE_PARAMS[i];
        SCOPED_TRACE(param.key);
        EXPECT_EQ(param.id, rows[i].id);
        EXPECT_EQ(param.type, rows[i].type);
        EXPECT_EQ(param.relay, rows[i].relay);
        EXPECT_EQ(param.key, rows[i].key);
        EXPECT_EQ(param.option, rows[i].option);
        // Labels need only be present and distinct, so their wording can change without touching
        // this test. Keys and options are compared literally.
        EXPECT_FALSE(param.label.empty());
        EXPECT_EQ(standard.items()[i], param.id);
        // Found by its identifier and by its key; nothing shares either or its names.
        EXPECT_EQ(FindDeviceParam(param.id), &param);
        EXPECT_EQ(FindDeviceParamByKey(param.key), &param);
        // Starting at i + 1 compares each pair once and never an entry with itself.
        for (size_t j = i + 1; j < DEVICE_PARAMS.size(); ++j) {
            const DeviceParamInfo& other = DEVICE_PARAMS[j];
            EXPECT_NE(param.id, other.id) << other.key;
            EXPECT_NE(param.key, other.key) << other.key;
            EXPECT_NE(param.option, other.option) << other.key;
            EXPECT_NE(param.label, other.label) << other.key;
        }
    }
    for (int32_t unknown : {0, 251, 262, 0x012A, -1}) {
        SCOPED_TRACE(unknown);
        EXPECT_EQ(FindDeviceParam(unknown), nullptr);
    }
    // Near misses for an exact match: wrong case, an option name in place of a key, a key with a
    // suffix, and the mere beginning of a key.
    for (std::string_view key : {"", "tempupper", "temp-upper", "tempUpperEdit", "modbus"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(FindDeviceParamByKey(key), nullptr);
    }
}

TEST(DeviceParamCatalogue, EachEntryPointsAtTheStoreFieldOfItsTypeOnly) {
    DeviceParamStore store;
    for (const DeviceParamInfo& param : DEVICE_PARAMS) {
        SCOPED_TRACE(param.key);
        if (param.type == ParamType::Float) {
            // An entry has exactly one member pointer set, the one matching its type. The second
            // half of this test picks the field by testing floatMember alone, which depends on
            // that.
            ASSERT_NE(param.floatMember, nullptr);
            EXPECT_EQ(param.byteMember, nullptr);
            EXPECT_EQ(&(store.*param.floatMember), store.floatField(param.id));
            EXPECT_EQ(ParamValueLength(param.id), 4);
        } else {
            // Also rules out an entry of type Unknown, which would have no field to point at.
            ASSERT_EQ(param.type, ParamType::U8);
            ASSERT_NE(param.byteMember, nullptr);
            EXPECT_EQ(param.floatMember, nullptr);
            EXPECT_EQ(&(store.*param.byteMember), store.byteField(param.id));
            EXPECT_EQ(ParamValueLength(param.id), 1);
        }
    }
    // No two entries share a field: setting each through its entry sets them all.
    for (size_t i = 0; i < DEVICE_PARAMS.size(); ++i) {
        const DeviceParamInfo& param = DEVICE_PARAMS[i];
        if (param.floatMember)
            store.*param.floatMember = static_cast<float>(i + 1);
        else
            store.*param.byteMember = static_cast<uint8_t>(i + 1);
    }
    // Has to be a second pass: a shared field would still look right just after it was set, and
    // only shows the later entry's number once all have been written.
    for (size_t i = 0; i < DEVICE_PARAMS.size(); ++i) {
        const DeviceParamInfo& param = DEVICE_PARAMS[i];
        SCOPED_TRACE(param.key);
        if (param.floatMember)
            EXPECT_EQ(store.*param.floatMember, static_cast<float>(i + 1));
        else
            EXPECT_EQ(store.*param.byteMember, i + 1);
    }
}

TEST(BuildDeviceParamBlock, ReadBlockForTheStandardListIsTheWorkedExample) {
    // Two different stores must give the same bytes, which shows that no store value leaks into a
    // read request.
    for (const DeviceParamStore& store : {DeviceParamStore{}, SentinelStore()}) {
        const Bytes block = Build(PARAM_OP_READ, StandardDeviceParamList(), store);
        EXPECT_EQ(block.size(), 29u);
        EXPECT_EQ(test::HexText(block), test::HexText(Hex(kReadBlock)));
    }
}

TEST(BuildDeviceParamBlock, WriteBlockForTheStandardListIsTheWorkedExample) {
    const Bytes block = Build(PARAM_OP_WRITE, StandardDeviceParamList(), WriteExampleStore());
    // Three header bytes, eight floats of 2 + 1 + 4 bytes and five single bytes of 2 + 1 + 1: 3 +
    // 56 + 20 = 79.
    EXPECT_EQ(block.size(), 79u);
    EXPECT_EQ(test::HexText(block), test::HexText(Hex(WRITE_EXAMPLE_BLOCK)));
}

TEST(BuildDeviceParamBlock, WritesFloatBitsAsTheyAre) {
    DeviceParamStore store;
    store.tempUpper = -0.0f;
    // A NaN with a payload, copied in with memcpy so that its exact bits reach the field. They
    // must leave as 45 23 C1 7F, and the -0.0f as 00 00 00 80.
    uint32_t nanBits = 0x7FC12345;
    std::memcpy(&store.humCalib, &nanBits, sizeof nanBits);
    const Bytes block = Build(PARAM_OP_WRITE, ListOf({PARAM_TEMP_UPPER, PARAM_HUM_CALIB}), store);
    EXPECT_EQ(test::HexText(block),
              test::HexText(Hex("02 80 02 F8 00 04 00 00 00 80 07 01 04 45 23 C1 7F")));
}

TEST(BuildDeviceParamBlock, UnknownIdentifierIsWrittenWithLengthZeroAndNoValue) {
    // The unknown identifiers still count, so the count byte is 3. 251 becomes FB 00 00 and 0x0300
    // becomes 00 03 00, each ending in its zero length byte, while the Modbus address between them
    // keeps its value.
    const Bytes write =
        Build(PARAM_OP_WRITE, ListOf({251, PARAM_MODBUS_ADDR, 0x0300}), WriteExampleStore());
    EXPECT_EQ(test::HexText(write), test::HexText(Hex("02 80 03 FB 00 00 2A 00 01 01 00 03 00")));
    // The read form has no length byte, so an unknown identifier looks like any other there.
    const Bytes read = Build(PARAM_OP_READ, ListOf({251, 0x0300}), WriteExampleStore());
    EXPECT_EQ(test::HexText(read), test::HexText(Hex("01 80 02 FB 00 00 03")));
}

// An empty list is not an error: the operation word and a zero count still form a block.
TEST(BuildDeviceParamBlock, EmptyListGivesTheHeaderOnly) {
    EXPECT_EQ(Build(PARAM_OP_READ, {}, {}), Hex("01 80 00"));
    EXPECT_EQ(Build(PARAM_OP_WRITE, {}, {}), Hex("02 80 00"));
}

TEST(BuildDeviceParamBlock, OtherOperationGivesNoBlock) {
    // Neighbours and lookalikes of the two valid words; 0x0180 is the read word with its bytes
    // swapped and 0x0001 lacks its high bit.
    for (uint16_t operation :
         {uint16_t{0}, uint16_t{0x8000}, uint16_t{0x8003}, uint16_t{0x0180}, uint16_t{0x0001}}) {
        SCOPED_TRACE(operation);
        // Called directly and not through Build, which would report the missing block as a
        // failure.
        EXPECT_FALSE(
            BuildDeviceParamBlock(operation, StandardDeviceParamList(), WriteExampleStore())
                .has_value());
    }
}

TEST(BuildValueBlock, GivesTheWriteFormUnderAnyOperationWord) {
    // A module's read reply: the write request's elements under the read word.
    Bytes readReply = Hex(WRITE_EXAMPLE_BLOCK);
    // The word goes low byte first, so changing 02 80 to 01 80 turns 0x8002 into 0x8001 and leaves
    // the rest of the block alone.
    readReply[0] = 0x01;
    EXPECT_EQ(test::HexText(
                  BuildValueBlock(PARAM_OP_READ, StandardDeviceParamList(), WriteExampleStore())),
              test::HexText(readReply));
    EXPECT_EQ(BuildValueBlock(PARAM_OP_WRITE, StandardDeviceParamList(), WriteExampleStore()),
              Hex(WRITE_EXAMPLE_BLOCK));
    // Unlike BuildDeviceParamBlock, this builder refuses no word and does not switch to the short
    // read form: 0x1234 goes out as 34 12, followed by a complete element.
    EXPECT_EQ(BuildValueBlock(0x1234, ListOf({PARAM_MODBUS_ADDR}), WriteExampleStore()),
              Hex("34 12 01 2A 00 01 01"));
}

TEST(DeviceParamRequest, ReadAndWriteFramesAreTheWorkedExamples) {
    // The 0x24 in the header is 36: one command byte, six MAC bytes and the 29-byte block. For the
    // write frame below, 0x56 is 86, or 1 + 6 + 79. The lead, the length field and the checksum
    // are not counted.
    EXPECT_EQ(test::HexText(EncodeDeviceParamRequest(kModule, PARAM_OP_READ,
                                                     StandardDeviceParamList(), SentinelStore())),
              test::HexText(Hex("AA 00 24 09 0A 1B 2C 00 00 01 01 80 0D F8 00 F9 00 FA 00 01 01 "
                                "02 01 03 01 04 01 05 01 0C 01 0D 01 FC 00 07 01 2A 00 31")));
    EXPECT_EQ(test::HexText(EncodeDeviceParamRequest(
                  kModule, PARAM_OP_WRITE, StandardDeviceParamList(), WriteExampleStore())),
              test::HexText(Concat(
                  {Hex("AA 00 56 09 0A 1B 2C 00 00 01"), Hex(WRITE_EXAMPLE_BLOCK), Hex("6E")})));
}

TEST(DeviceParamRequest, BeforeAnyChoiceCarriesSixZeroMacBytes) {
    const Bytes frame =
        EncodeDeviceParamRequest(Mac{}, PARAM_OP_READ, StandardDeviceParamList(), {});
    // Asserted first, because the lines below slice ten bytes off the front and read the last one.
    ASSERT_EQ(frame.size(), 40u);
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 10), Hex("AA 00 24 09 00 00 00 00 00 00"));
    // The checksum is the last byte and covers everything ahead of it, the lead byte included.
    EXPECT_EQ(frame.back(), test::ChecksumOf(Bytes(frame.begin(), frame.end() - 1)));
}

TEST(DecodeParamBlock, BlockTooShortForAHeaderGivesNothingAndChangesNothing) {
    // The shortest header is three bytes, a word and a count. 01 80 already holds the full read
    // word and is still refused, because the count is missing.
    for (const Bytes& block : {Bytes{}, Hex("01"), Hex("01 80")}) {
        SCOPED_TRACE(test::HexText(block));
        const Parsed parsed = Parse(block);
        EXPECT_FALSE(parsed.word.has_value());
        EXPECT_EQ(parsed.store, SentinelStore());
    }
}

TEST(DecodeParamBlock, BlockOtherThanReadGivesItsWordAndAppliesNothing) {
    struct Case {
        Bytes block;
        uint16_t word;
    };
    // A word other than read is a successful decode without elements, not a refusal. That lets the
    // caller tell an acknowledgement from a damaged block. 02 80 05 announces five elements that
    // are not there, which would be refused under the read word.
    const Case cases[] = {
        {Hex("02 80 00"), 0x8002},
        // A write-form block acknowledged back: still not applied.
        {Hex("02 80 01 F8 00 04 00 00 F0 41"), 0x8002},
        {Hex("02 80 05"), 0x8002}, // what follows the word is not examined
        {Hex("34 12 01 2A 00 01 05"), 0x1234},
        {Hex("80 01 01 2A 00 01 05"), 0x0180}, // the read word with its bytes swapped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test::HexText(c.block));
        const Parsed parsed = Parse(c.block);
        EXPECT_EQ(parsed.word, c.word);
        EXPECT_EQ(parsed.store, SentinelStore());
    }
}

TEST(DecodeParamBlock, ReadBlockOfTheReplyExampleSetsOnlyItsTwoFields) {
    const Parsed parsed = Parse(Hex(READ_REPLY_EXAMPLE_BLOCK));
    EXPECT_EQ(parsed.word, PARAM_OP_READ);
    // The other eleven fields must keep their sentinel values; a partial reply does not reset what
    // it leaves out.
    EXPECT_EQ(parsed.store, WithReadReplyExample(SentinelStore()));
}

TEST(DecodeParamBlock, ReadBlockInWriteFormFillsAllThirteenFields) {
    Bytes block = Hex(WRITE_EXAMPLE_BLOCK);
    block[0] = 0x01; // the read word: a reply carrying every value
    const Parsed parsed = Parse(block);
    EXPECT_EQ(parsed.word, PARAM_OP_READ);
    EXPECT_EQ(parsed.store, WriteExampleStore());
}

TEST(DecodeParamBlock, ReadBlockWithCountZeroChangesNothingButIsARead) {
    // The second block has a complete temperature element after its zero count. The count decides,
    // so that element is ignored, and the word is still returned, unlike for a refused block.
    for (const Bytes& block : {Hex("01 80 00"), Hex("01 80 00 F8 00 04 00 00 CC 41")}) {
        SCOPED_TRACE(test::HexText(block));
        const Parsed parsed = Parse(block);
        EXPECT_EQ(parsed.word, PARAM_OP_READ);
        EXPECT_EQ(parsed.store, SentinelStore());
    }
}

TEST(DecodeParamBlock, ElementsAfterTheCountAreNotApplied) {
    // The count is 1, so decoding ends after the Modbus address 3, and the 25.5 that follows stays
    // out. Surplus bytes are no error, while missing ones are.
    const Parsed parsed = Parse(Hex("01 80 01 2A 00 01 03 F8 00 04 00 00 CC 41"));
    DeviceParamStore expected = SentinelStore();
    expected.modbusAddress = 3;
    EXPECT_EQ(parsed.word, PARAM_OP_READ);
    EXPECT_EQ(parsed.store, expected);
}

// Two separate rules start at the byte after the length byte: the type fixes how many bytes are
// read as the value, and the length byte fixes how far the decoder moves on. The cases make the
// two disagree.
TEST(DecodeParamBlock, ValuesAreReadByTheIdentifierTypeAndSkippedByTheLengthByte) {
    struct Case {
        const char* what;
        Bytes block;
        uint32_t tempUpperBits; // FloatBits of the expected tempUpper
        uint8_t modbusAddress;
        uint8_t tempUpperRelay;
    };
    // Cases that must not touch the upper limit or its relay expect these sentinel values.
    const uint32_t sentinelUpper = FloatBits(SentinelStore().tempUpper);
    const uint8_t sentinelRelay = SentinelStore().tempUpperRelay;
    // Float of length 0: after F8 00 00 the value is 2A 00 01 05, giving 0x0501002A; the decoder
    // moves on by nothing and reads the same bytes again as Modbus address 5. With length 1 the
    // value is 07 2A 00 01, giving 0x01002A07, and only the 07 is skipped. With u8 length 4, 07 is
    // the value and the three FF bytes are passed over.
    const Case cases[] = {
        {"unknown 251 with length 2: the next element starts five bytes on",
         Hex("01 80 02 FB 00 02 2A 00 2A 00 01 09"), sentinelUpper, 9, sentinelRelay},
        {"unknown with length 0", Hex("01 80 02 FB 00 00 2A 00 01 09"), sentinelUpper, 9,
         sentinelRelay},
        {"0x012A is not the Modbus address", Hex("01 80 02 2A 01 01 07 2A 00 01 09"), sentinelUpper,
         9, sentinelRelay},
        {"0x01F8 is not the temperature upper limit",
         Hex("01 80 02 F8 01 04 00 00 F0 41 2A 00 01 09"), sentinelUpper, 9, sentinelRelay},
        {"float with length 6 skips two more bytes",
         Hex("01 80 02 F8 00 06 00 00 CC 41 2A 00 2A 00 01 05"), FloatBits(25.5f), 5,
         sentinelRelay},
        // The value is the four bytes after the length byte, which here are also the
        // next element.
        {"float with length 0 still reads four bytes", Hex("01 80 02 F8 00 00 2A 00 01 05"),
         0x0501002A, 5, sentinelRelay},
        {"float with length 1 still reads four bytes", Hex("01 80 02 F8 00 01 07 2A 00 01 05"),
         0x01002A07, 5, sentinelRelay},
        {"u8 with length 4 takes the first byte and skips all four",
         Hex("01 80 02 2A 00 04 07 FF FF FF 01 01 01 02"), sentinelUpper, 7, 2},
        {"u8 with length 0 takes the byte after the length byte",
         Hex("01 80 02 01 01 00 2A 00 01 06"), sentinelUpper, 6, 0x2A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Parsed parsed = Parse(c.block);
        DeviceParamStore expected = SentinelStore();
        // Some expected values are bit patterns made of neighbouring element bytes, so they are
        // copied as bits and not converted from a number.
        std::memcpy(&expected.tempUpper, &c.tempUpperBits, sizeof(float));
        expected.modbusAddress = c.modbusAddress;
        expected.tempUpperRelay = c.tempUpperRelay;
        EXPECT_EQ(parsed.word, PARAM_OP_READ);
        EXPECT_EQ(parsed.store, expected);
    }
}

TEST(DecodeParamBlock, LaterElementForTheSameIdentifierWins) {
    // Modbus address 3 then 4, and upper limit 30.0 then 25.5. Elements are applied in block
    // order, so a duplicate is allowed and the last one stays.
    const Parsed parsed =
        Parse(Hex("01 80 04 2A 00 01 03 F8 00 04 00 00 F0 41 2A 00 01 04 F8 00 04 00 00 CC 41"));
    DeviceParamStore expected = SentinelStore();
    expected.modbusAddress = 4;
    expected.tempUpper = 25.5f;
    EXPECT_EQ(parsed.store, expected);
}

TEST(DecodeParamBlock, ReadsFloatBitsAsTheyAre) {
    const Parsed parsed = Parse(Hex("01 80 02 F8 00 04 00 00 00 80 F9 00 04 45 23 C1 7F"));
    EXPECT_EQ(parsed.word, PARAM_OP_READ);
    // Bits are compared because a float comparison would accept +0.0 here and would reject the NaN
    // below even when it is right.
    EXPECT_EQ(FloatBits(parsed.store.tempUpper), 0x80000000u);
    EXPECT_EQ(FloatBits(parsed.store.tempLower), 0x7FC12345u);
}

TEST(DecodeParamBlock, ElementRunningPastTheBlockLeavesTheWholeStoreUnchanged) {
    // Both the value read and the skip must fit in the block. A float of length 0 at the end fails
    // on its four value bytes; a u8 of length 4 with one byte left has its value but fails on the
    // skip.
    const char* blocks[] = {
        "01 80 03 F8 00 04 00 00 CC 41 2A 00 01 03", // count says three, two are there
        "01 80 02 F8 00 04 00 00 CC 41 2A 00 01",    // last value missing
        "01 80 01 F8",                               // identifier cut
        "01 80 01 F8 00",                            // length byte missing
        "01 80 01 F8 00 04 00 00 CC",                // float value cut
        "01 80 02 2A 00 01 03 F8 00 00",             // float of length 0 at the end
        "01 80 02 F8 00 04 00 00 CC 41 2A 00 04 03", // u8 whose length runs past
        "01 80 02 2A 00 01 03 FB 00 05 01 02",       // unknown whose length runs past
        "01 80 FF 2A 00 01 03",
    };
    for (const char* block : blocks) {
        SCOPED_TRACE(block);
        const Parsed parsed = Parse(Hex(block));
        EXPECT_FALSE(parsed.word.has_value());
        // Several of these blocks begin with complete elements, and even those must not reach the
        // store.
        EXPECT_EQ(parsed.store, SentinelStore());
    }
}

TEST(DecodeParamBlock, ReportsTheKnownIdentifiersItAppliedInBlockOrder) {
    const Parsed parsed = Parse(Hex("01 80 03 2A 00 01 03 FB 00 02 00 00 F8 00 04 00 00 CC 41"));
    EXPECT_EQ(parsed.word, PARAM_OP_READ);
    // The unknown 251 is skipped by its length of 2 and not listed. 42 comes before 248 because
    // the block has them that way round, not because of any table order.
    EXPECT_EQ(parsed.ids, (std::vector<int32_t>{PARAM_MODBUS_ADDR, PARAM_TEMP_UPPER}));
}

TEST(DecodeParamBlock, ReportsNothingForABlockItDidNotApply) {
    // Four different reasons for an empty list: a cut element, a word other than read, a zero
    // count and a missing header.
    for (const char* block :
         {"01 80 02 2A 00 01 03 F8 00 04 00 00 CC", "02 80 01 2A 00 01 03", "01 80 00", "01"}) {
        SCOPED_TRACE(block);
        EXPECT_TRUE(Parse(Hex(block)).ids.empty());
    }
}

TEST(DecodeParamElements, ReadsTheValuesOfAWriteFormBlockWhateverItsWord) {
    // DecodeParamElements reads the elements under any word, whereas DecodeParamBlock gives none
    // unless the word is read. 0x77 makes a word that is neither read nor write.
    for (uint8_t low : {uint8_t{0x01}, uint8_t{0x02}, uint8_t{0x77}}) {
        SCOPED_TRACE(int{low});
        Bytes block = Hex(WRITE_EXAMPLE_BLOCK);
        block[0] = low;
        // The elements hold their values as numbers, so they remain usable after the temporary
        // Guarded is gone.
        const auto elements = DecodeParamElements(Guarded(block).span());
        ASSERT_TRUE(elements.has_value());
        const DeviceParamList standard = StandardDeviceParamList();
        EXPECT_EQ(ElementIds(*elements),
                  std::vector<int32_t>(standard.items().begin(), standard.items().end()));
        DeviceParamStore store = SentinelStore();
        ApplyParamElements(*elements, store);
        EXPECT_EQ(store, WriteExampleStore());
    }
    // A float's bits and a u8 in the low byte, as they travelled.
    EXPECT_EQ(DecodeParamElements(Hex("02 80 02 F8 00 04 00 00 CC 41 2A 00 01 03")),
              (std::vector<ParamElement>{{PARAM_TEMP_UPPER, 0x41CC0000}, {PARAM_MODBUS_ADDR, 3}}));
    // Ignoring the word does not loosen the length checks: a missing count and a missing value
    // byte are both still refused.
    EXPECT_FALSE(DecodeParamElements(Hex("02 80")).has_value());
    EXPECT_FALSE(DecodeParamElements(Hex("02 80 01 2A 00 01")).has_value());
}

TEST(DecodeDeviceParamReply, ReportsTheIdentifiersOfACompletedRead) {
    const Guarded reply(Hex(READ_REPLY_EXAMPLE));
    const Handled handled = Handle(reply.span());
    // Stops the test here if there is no reply, because the next check dereferences it.
    ASSERT_EQ(KindOf(handled), DeviceParamReplyKind::ReadCompleted);
    EXPECT_EQ(ElementIds(handled.reply->elements),
              (std::vector<int32_t>{PARAM_TEMP_UPPER, PARAM_MODBUS_ADDR}));
}

TEST(DecodeDeviceParamReply, ReadReplyExampleCompletesAReadAndSetsItsFields) {
    const Guarded reply(Hex(READ_REPLY_EXAMPLE));
    const Handled handled = Handle(reply.span());
    ASSERT_EQ(KindOf(handled), DeviceParamReplyKind::ReadCompleted);
    EXPECT_EQ(handled.reply->mac, kModule);
    EXPECT_EQ(handled.store, WithReadReplyExample(SentinelStore()));
}

TEST(DecodeDeviceParamReply, ShortestWriteAcknowledgementIsRecognised) {
    const Guarded reply(Hex(WRITE_ACK_EXAMPLE));
    const Handled handled = Handle(reply.span());
    ASSERT_EQ(KindOf(handled), DeviceParamReplyKind::WriteAcknowledged);
    EXPECT_EQ(handled.reply->mac, kModule);
    // An acknowledgement carries no values, so applying its elements leaves the sentinel store
    // untouched.
    EXPECT_TRUE(handled.reply->elements.empty());
    EXPECT_EQ(handled.store, SentinelStore());
}

TEST(DecodeDeviceParamReply, AcknowledgementOfOnlyTheWordIsNotRecognised) {
    // Length field 9 is one command byte, six MAC bytes and the two bytes of the word; four more
    // bytes of the frame are not counted, which makes 13. Without a count the block is too short
    // to decode, even though its word is the write word.
    const Bytes reply = DeviceParamReplyFrame(9, Hex("02 80"));
    ASSERT_EQ(reply.size(), 13u);
    const Handled handled = Handle(Guarded(reply).span());
    EXPECT_EQ(KindOf(handled), std::nullopt);
    EXPECT_EQ(handled.store, SentinelStore());
}

TEST(DecodeDeviceParamReply, ReplyFromAnyModuleIsApplied) {
    const Mac other{0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA};
    // Calls the shared helper to choose another MAC, as the local one always uses kModule. 0x0E is
    // 14: 1 + 6 + 7 block bytes.
    const Bytes reply = test::DeviceParamReplyFrame(0x0E, other, Hex("01 80 01 2A 00 01 07"));
    const Handled handled = Handle(Guarded(reply).span());
    ASSERT_EQ(KindOf(handled), DeviceParamReplyKind::ReadCompleted);
    // The decoder is given no expected MAC; it passes on the sender's, and telling modules apart
    // is left to its caller.
    EXPECT_EQ(handled.reply->mac, other);
    EXPECT_EQ(handled.store.modbusAddress, 7);
}

TEST(DecodeDeviceParamReply, LengthFieldDecidesTheBlockAndABlockOutsideThePayloadIsIgnored) {
    // The example read reply's block is 14 bytes (length field 0x15); the bytes after
    // it and before the checksum are padding that a longer length field would reach.
    const Bytes block = Hex(READ_REPLY_EXAMPLE_BLOCK);
    // Named optionals keep the table short and let each expectation be compared directly with what
    // KindOf returns.
    const std::optional<DeviceParamReplyKind> read = DeviceParamReplyKind::ReadCompleted;
    const std::optional<DeviceParamReplyKind> none;
    struct Case {
        const char* what;
        uint16_t lengthField;
        Bytes padding;
        std::optional<DeviceParamReplyKind> kind;
    };
    // The block length is the field minus 7, for the command byte and the MAC. 0x15 gives 14, the
    // exact block; 0x16 gives 15 and would take in the checksum; 0x1A gives 19, one more than the
    // 14 + 4 bytes present. Fields below 7 would make the subtraction negative, or wrap it round
    // to a huge unsigned length.
    const Case cases[] = {
        {"exact", 0x15, {}, read},
        {"shorter than the payload", 0x15, Hex("2A 00 01 09"), read},
        {"zero", 0x00, {}, none},
        {"below seven", 0x03, {}, none},
        {"six", 0x06, {}, none},
        {"empty block", 0x07, {}, none},
        {"block of two bytes", 0x09, {}, none},
        {"block reaching the checksum", 0x16, {}, none},
        {"block far past the datagram", 0x0100, {}, none},
        {"block past the padding", 0x1A, Hex("2A 00 01 09"), none},
        // Ten block bytes: the first element is whole, the second is outside.
        {"block cutting the second element", 0x11, {}, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Guarded reply(DeviceParamReplyFrame(c.lengthField, Concat({block, c.padding})));
        const Handled handled = Handle(reply.span());
        EXPECT_EQ(KindOf(handled), c.kind);
        // Only a completed read changes the store. In the 0x11 case the first element is complete
        // within its ten bytes and still must not be applied.
        const DeviceParamStore expected = c.kind == DeviceParamReplyKind::ReadCompleted
                                              ? WithReadReplyExample(SentinelStore())
                                              : SentinelStore();
        EXPECT_EQ(handled.store, expected);
    }
}

TEST(DecodeDeviceParamReply, BlockWithAnotherWordGivesNoResult) {
    // Here the words are 0x8003, 0x0000 and 0x0001. DecodeParamBlock returns such words to its
    // caller, so it is the reply decoder that must turn them into no result. The length field is
    // 10, for 1 + 6 + 3.
    for (const char* block : {"03 80 00", "00 00 00", "01 00 00"}) {
        SCOPED_TRACE(block);
        const Handled handled = Handle(Guarded(DeviceParamReplyFrame(10, Hex(block))).span());
        EXPECT_EQ(KindOf(handled), std::nullopt);
        EXPECT_EQ(handled.store, SentinelStore());
    }
}

TEST(DecodeDeviceParamReply, DatagramTooShortForTheMacGivesNoResult) {
    const Bytes full = Hex(READ_REPLY_EXAMPLE);
    // The MAC fills bytes 4 to 9, so a datagram of 10 has the checksum in place of its last byte.
    // With 12 the MAC is complete, but only one byte is left before the checksum, far less than
    // the length field claims.
    for (size_t size : {size_t{5}, size_t{9}, size_t{10}, size_t{12}}) {
        SCOPED_TRACE(size);
        // Cut with its own checksum and the rest still in memory after it.
        const Guarded reply(test::ChecksumAt(full, size));
        // The span ends at the cut, while the real reply bytes follow it in memory. A decoder that
        // trusted the length field over the span would find a plausible block there and return a
        // result.
        const Handled handled = Handle(reply.first(size));
        EXPECT_EQ(KindOf(handled), std::nullopt);
        EXPECT_EQ(handled.store, SentinelStore());
    }
}

} // namespace
} // namespace velqor
