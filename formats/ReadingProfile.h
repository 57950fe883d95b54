#pragma once
// Where a module keeps its readings: a register profile. The configuration
// protocol does not say, so it is a setting, kept as a JSON file ("format": 1):
//
//   { "format": 1, "name": "velqor-sim",
//     "temperature": { "function": "holding", "register": 0, "type": "int16",
//                      "scale": 0.1, "offset": 0, "unit": "°C" },
//     "humidity":    { "function": "holding", "register": 1, "type": "uint16",
//                      "scale": 0.1, "offset": 0, "unit": "%RH" } }
//
// "wordOrder" ("highFirst", the default, or "lowFirst") is for the 32-bit types.
// A reading is raw * scale + offset. Decoding is pure: registers in, a value out.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velqor::formats {

enum class RegisterTable : uint8_t {
    Holding, // read with function 3
    Input,   // read with function 4
};

enum class RegisterType : uint8_t { Int16, Uint16, Int32, Float32 };

// Of a 32-bit value spread over two registers: which one holds the high word.
enum class WordOrder : uint8_t { HighFirst, LowFirst };

struct QuantityProfile {
    RegisterTable table = RegisterTable::Holding;
    uint16_t address = 0;
    RegisterType type = RegisterType::Int16;
    WordOrder order = WordOrder::HighFirst;
    double scale = 1.0;
    double offset = 0.0;
    std::string unit;

    bool operator==(const QuantityProfile&) const = default;
};

struct ReadingProfile {
    std::string name;
    QuantityProfile temperature;
    QuantityProfile humidity;

    bool operator==(const ReadingProfile&) const = default;
};

// Longest unit and name a profile may give.
inline constexpr size_t MAX_PROFILE_UNIT = 16;
inline constexpr size_t MAX_PROFILE_NAME = 64;

// What velqor-sim --modbus serves: register 0 degrees Celsius x 10 signed,
// register 1 percent RH x 10. The file res/profiles/default.json holds the same.
[[nodiscard]] ReadingProfile DefaultReadingProfile();

// 1 for the 16-bit types, 2 for the 32-bit ones.
[[nodiscard]] uint16_t RegisterCount(RegisterType type);

// The value the registers (RegisterCount of them, from the quantity's address)
// hold: raw * scale + offset. Nothing when too few are given or a float32 is not
// a finite number.
[[nodiscard]] std::optional<double> DecodeQuantity(const QuantityProfile& quantity,
                                                   std::span<const uint16_t> registers);

// The profile in text; a FormatError naming `name` (the file), the field and why
// ("'p.json': temperature.type: "int8" is not int16, uint16, int32 or float32").
[[nodiscard]] ReadingProfile ParseReadingProfile(std::string_view text, const std::string& name);
// The whole file: ReadCapped, then ParseReadingProfile, both named "'path'".
[[nodiscard]] ReadingProfile ReadReadingProfileFile(const std::string& path);
// The file's text, as ParseReadingProfile reads it back.
[[nodiscard]] std::string ReadingProfileText(const ReadingProfile& profile);

// Keys of the files: "holding", "int32", "lowFirst", ...
[[nodiscard]] std::string_view RegisterTableKey(RegisterTable table);
[[nodiscard]] std::string_view RegisterTypeKey(RegisterType type);
[[nodiscard]] std::string_view WordOrderKey(WordOrder order);

// One line that traces a value to its registers, for logs:
// "holding register 0; int16; scale 0.1; offset 0; °C" (no commas: one CSV field).
[[nodiscard]] std::string QuantitySummary(const QuantityProfile& quantity);

} // namespace velqor::formats
