// Register profiles: decoding every type and word order with scale, offset and
// sign; the files as they are read, written and refused.

#include "ReadingProfile.h"
#include "FormatError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace velqor::formats {
namespace {

// One row of the decoding table: the settings of a quantity, the registers handed to the decoder
// and the result. An empty value means that the decoder must return nothing, not zero.
struct DecodeCase {
    const char* what;
    RegisterType type;
    WordOrder order;
    double scale;
    double offset;
    // In the order in which the decoder receives them; for a type of two registers the word order
    // says whether the first one is the high half.
    std::vector<uint16_t> registers;
    std::optional<double> value;
};

TEST(ReadingProfileTest, decodeShallReadEveryTypeWithItsSignWordOrderScaleAndOffset) {
    // The raw number is scaled first and the offset added after: 6500 * 0.01 - 40 = 25. 0xFF9C is
    // 65436 unsigned but -100 as int16, and so -10.0 at a scale of 0.1. The pair 0xFFFF, 0xFC18 is
    // -1000 as int32, and -1.0 at 0.001. 0xBF000000 is the float -0.5, and an offset of 1 makes it
    // 0.5. NaN, infinity and too few registers give no value.
    const DecodeCase cases[] = {
        {"int16 positive", RegisterType::Int16, WordOrder::HighFirst, 0.1, 0, {244}, 24.4},
        {"int16 negative", RegisterType::Int16, WordOrder::HighFirst, 0.1, 0, {0xFF9C}, -10.0},
        {"uint16 keeps the high bit",
         RegisterType::Uint16,
         WordOrder::HighFirst,
         1,
         0,
         {0xFF9C},
         65436},
        {"int16 with offset", RegisterType::Int16, WordOrder::HighFirst, 0.01, -40, {6500}, 25.0},
        {"negative scale", RegisterType::Uint16, WordOrder::HighFirst, -0.5, 0, {10}, -5.0},
        {"int32 high first",
         RegisterType::Int32,
         WordOrder::HighFirst,
         1,
         0,
         {0x0001, 0x0002},
         65538},
        {"int32 low first",
         RegisterType::Int32,
         WordOrder::LowFirst,
         1,
         0,
         {0x0002, 0x0001},
         65538},
        {"int32 negative",
         RegisterType::Int32,
         WordOrder::HighFirst,
         0.001,
         0,
         {0xFFFF, 0xFC18},
         -1.0},
        {"float32 high first",
         RegisterType::Float32,
         WordOrder::HighFirst,
         1,
         0,
         {0x41C3, 0x3333},
         24.4f},
        {"float32 low first",
         RegisterType::Float32,
         WordOrder::LowFirst,
         1,
         0,
         {0x3333, 0x41C3},
         24.4f},
        {"float32 negative with offset",
         RegisterType::Float32,
         WordOrder::HighFirst,
         1,
         1,
         {0xBF00, 0x0000},
         0.5},
        {"float32 NaN", RegisterType::Float32, WordOrder::HighFirst, 1, 0, {0x7FC0, 0}, {}},
        {"float32 infinity", RegisterType::Float32, WordOrder::HighFirst, 1, 0, {0x7F80, 0}, {}},
        {"too few registers", RegisterType::Int32, WordOrder::HighFirst, 1, 0, {1}, {}},
        {"none at all", RegisterType::Int16, WordOrder::HighFirst, 1, 0, {}, {}},
    };
    for (const DecodeCase& c : cases) {
        // Only what decoding depends on is set. The table, the register number and the unit keep
        // their defaults, as the registers are passed in directly.
        QuantityProfile quantity;
        quantity.type = c.type;
        quantity.order = c.order;
        quantity.scale = c.scale;
        quantity.offset = c.offset;
        const auto value = DecodeQuantity(quantity, c.registers);
        // This has to be an ASSERT: once both sides agree on having a value, the expected one can
        // be dereferenced below whenever the decoded one is there.
        ASSERT_EQ(value.has_value(), c.value.has_value()) << c.what;
        if (value) {
            // A tolerance is needed because products such as 244 * 0.1 are not exactly the double
            // nearest to 24.4. The float32 rows expect 24.4f rather than 24.4, since the two
            // differ by more than 1e-9.
            EXPECT_NEAR(*value, *c.value, 1e-9) << c.what;
        }
    }
}

TEST(ReadingProfileTest, shippedFileShallBeTheCompiledInDefault) {
    // The profile exists twice, as a file and as compiled code. Comparing the whole objects means
    // that a change to one of them has to be made in the other as well.
    const ReadingProfile shipped = ReadReadingProfileFile(VELQOR_DEFAULT_PROFILE);
    EXPECT_EQ(shipped, DefaultReadingProfile());
    // What the simulator serves: register 0 holds 24.4 degrees as 244, signed.
    const ReadingProfile profile = DefaultReadingProfile();
    // As a register, -52 is 65484. Only a signed type turns it back into -52 and so into -5.2;
    // read as uint16 it would come out as 6548.4.
    const uint16_t cold = static_cast<uint16_t>(-52);
    EXPECT_DOUBLE_EQ(*DecodeQuantity(profile.temperature, std::vector<uint16_t>{cold}), -5.2);
    EXPECT_DOUBLE_EQ(*DecodeQuantity(profile.humidity, std::vector<uint16_t>{456}), 45.6);
}

TEST(ReadingProfileTest, writtenProfileShallReadBackEqual) {
    ReadingProfile profile = DefaultReadingProfile();
    profile.name = "Hall B";
    // Each member is given a value unlike the shipped default's, so that a member left out of the
    // file would show. 65534 is the last register where a float32 can start, as it also takes
    // 65535.
    profile.humidity = {
        RegisterTable::Input, 65534, RegisterType::Float32, WordOrder::LowFirst, 1.0, -0.25, "%"};
    // The second argument is the name that error messages give to the input; here it plays no
    // part, since the text must parse.
    EXPECT_EQ(ParseReadingProfile(ReadingProfileText(profile), "x"), profile);
    // A type of two registers is shown with its register range and its word order. A type of one
    // register, as in the next check, shows a single number and no word order.
    EXPECT_EQ(QuantitySummary(profile.humidity),
              "input register 65534-65535; float32 lowFirst; scale 1; offset -0.25; %");
    EXPECT_EQ(QuantitySummary(DefaultReadingProfile().temperature),
              "holding register 0; int16; scale 0.1; offset 0; \u00B0C");
}

// One faulty temperature object and how the refusal must begin.
struct BadCase {
    const char* edit; // replaces the temperature object
    const char* message;
};

TEST(ReadingProfileTest, badFileShallBeRefusedNamingTheFileTheFieldAndWhy) {
    // This half of the document is valid, so that the temperature object is the only thing a
    // refusal can be about.
    const std::string humidity =
        R"("humidity": {"function": "holding", "register": 1, "type": "uint16", "scale": 0.1, "unit": "%RH"})";
    const BadCase cases[] = {
        {R"({"function": "coil", "register": 0, "type": "int16", "scale": 1, "unit": "C"})",
         "'p.json': temperature.function: \"coil\" is not holding or input"},
        {R"({"function": "input", "register": 0, "type": "int8", "scale": 1, "unit": "C"})",
         "'p.json': temperature.type: \"int8\" is not int16, uint16, int32 or float32"},
        {R"({"function": "input", "register": 65535, "type": "int32", "scale": 1, "unit": "C"})",
         "'p.json': temperature.register: 65535 is outside 0 to 65534"},
        {R"({"function": "input", "register": -1, "type": "int16", "scale": 1, "unit": "C"})",
         "'p.json': temperature.register: -1 is outside 0 to 65535"},
        {R"({"function": "input", "register": 1.5, "type": "int16", "scale": 1, "unit": "C"})",
         "'p.json': temperature.register: expected a whole number from 0 to 65535"},
        {R"({"function": "input", "register": 0, "type": "int16", "scale": 0, "unit": "C"})",
         "'p.json': temperature.scale: 0 would read every value as the offset"},
        {R"({"function": "input", "register": 0, "type": "int16", "scale": "x", "unit": "C"})",
         "'p.json': temperature.scale: expected a number"},
        {R"({"function": "input", "register": 0, "type": "int16", "wordOrder": "lowFirst", "scale": 1, "unit": "C"})",
         "'p.json': temperature.wordOrder: a int16 is one register and has no word order"},
        {R"({"function": "input", "register": 0, "type": "int32", "wordOrder": "middle", "scale": 1, "unit": "C"})",
         "'p.json': temperature.wordOrder: \"middle\" is not highFirst or lowFirst"},
        {R"({"function": "input", "register": 0, "type": "int16", "scale": 1})",
         "'p.json': temperature.unit: missing"},
        {R"({"function": "input", "register": 0, "type": "int16", "scale": 1, "unit": "C\u001b[2J"})",
         "'p.json': temperature.unit: holds a control character"},
        {R"({"function": "input", "register": 0, "type": "int16", "scale": 1, "unit": "C", "sacle": 2})",
         "'p.json': temperature.sacle: unknown key"},
        {R"(7)", "'p.json': temperature: expected an object"},
    };
    for (const BadCase& c : cases) {
        // The edit is put in as it stands, which is how the plain 7 can take the place of an
        // object.
        const std::string text =
            std::string(R"({"format": 1, "temperature": )") + c.edit + ", " + humidity + "}";
        try {
            (void)ParseReadingProfile(text, "'p.json'");
            // Reached only when parsing returns, so a file that is wrongly accepted fails the test
            // instead of passing silently.
            ADD_FAILURE() << "accepted: " << c.edit;
        } catch (const FormatError& e) {
            // Only the beginning is compared, which leaves a message free to add advice after the
            // part that names the file, the field and the reason.
            EXPECT_TRUE(e.text().starts_with(c.message)) << e.text();
        }
    }
    // Faults of the document itself. The first has a newer format and nothing else, so the format
    // must be judged before missing members are. The second also lacks the humidity, yet the
    // refusal must name the first gap inside the temperature. The last one breaks off after a
    // comma and never becomes JSON.
    const std::pair<const char*, const char*> documents[] = {
        {R"({"format": 2})", "'p.json': format: 2 is newer"},
        {R"({"format": 1, "temperature": {}})", "'p.json': temperature.function: missing"},
        {R"({"format": 1})", "'p.json': temperature: missing"},
        {R"([1])", "'p.json': expected an object"},
        {R"({"format": 1,)", "'p.json' is not valid JSON"},
    };
    for (const auto& [text, message] : documents) {
        try {
            (void)ParseReadingProfile(text, "'p.json'");
            ADD_FAILURE() << "accepted: " << text;
        } catch (const FormatError& e) {
            EXPECT_TRUE(e.text().starts_with(message)) << e.text();
        }
    }
}

TEST(ReadingProfileTest, missingFileShallBeRefusedWithItsName) {
    const auto path = std::filesystem::temp_directory_path() / "velqor-no-such-profile.json";
    // A file left in the shared temporary directory would spoil the test. Removing one that does
    // not exist is no error for this call.
    std::filesystem::remove(path);
    try {
        (void)ReadReadingProfileFile(path.string());
        ADD_FAILURE() << "read a missing file";
    } catch (const FormatError& e) {
        // The name is looked for anywhere in the message, with its quotes, so the wording around
        // it stays free.
        EXPECT_NE(e.text().find("'" + path.string() + "'"), std::string::npos) << e.text();
    }
}

} // namespace
} // namespace velqor::formats
