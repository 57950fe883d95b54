/*
 * Reads, checks, writes and applies the profile that says which registers hold temperature and
 * humidity and how to turn them into values. ReadReadingProfileFile loads the text and passes it
 * to ParseReadingProfile, which has ParseQuantity check each quantity and throws a FormatError
 * naming the source and the key. ReadingProfileText goes the other way through QuantityJson, using
 * the same key functions as the parser, so the words agree in both directions. DecodeQuantity
 * applies a quantity to registers already read, and RegisterCount gives the width that parsing,
 * decoding and printing rely on.
 */
#include "ReadingProfile.h"

#include "FileDescriptors.h"
#include "FormatError.h"
#include "InputFile.h"
#include "JsonDocument.h"

#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

namespace velqor::formats {

namespace {

// The order in these arrays is the order in which error messages list the choices.
constexpr std::array kTables{RegisterTable::Holding, RegisterTable::Input};
constexpr std::array kTypes{RegisterType::Int16, RegisterType::Uint16, RegisterType::Int32,
                            RegisterType::Float32};
constexpr std::array kOrders{WordOrder::HighFirst, WordOrder::LowFirst};

std::string Number(double value) {
    std::array<char, 32> text{};
    const auto [end, ec] = std::to_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() ? std::string(text.data(), end) : std::string("?");
}

// The key's value among the choices; a FormatError listing them otherwise.
template <typename Enum, size_t N>
Enum Choice(const Json& value, const std::array<Enum, N>& choices, std::string_view (*key)(Enum),
            const std::string& what) {
    // Built as a phrase for both messages: "int16, uint16, int32 or float32", or "holding or
    // input" for two choices.
    std::string listed;
    for (size_t i = 0; i < N; ++i)
        listed += (i == 0 ? "" : i + 1 == N ? " or " : ", ") + std::string(key(choices[i]));
    if (!value.is_string())
        throw FormatError(what + ": expected one of " + listed);
    for (const Enum choice : choices)
        if (value.get<std::string>() == key(choice))
            return choice;
    throw FormatError(what + ": " + value.dump() + " is not " + listed);
}

double FiniteNumber(const Json& value, const std::string& what) {
    if (!value.is_number())
        throw FormatError(what + ": expected a number");
    const double number = value.get<double>();
    if (!std::isfinite(number))
        throw FormatError(what + ": " + value.dump() + " is not a finite number");
    return number;
}

// Printable text of at most max bytes: it is shown in tables and logs as it is.
std::string PlainText(const Json& value, size_t max, const std::string& what) {
    if (!value.is_string())
        throw FormatError(what + ": expected a text");
    const std::string text = value.get<std::string>();
    // The limit counts bytes, not characters: "°C" takes three in UTF-8.
    if (text.size() > max)
        throw FormatError(what + ": longer than " + std::to_string(max) + " bytes");
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and be
    // refused as control characters.
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            throw FormatError(what + ": holds a control character");
    return text;
}

QuantityProfile ParseQuantity(const Json& object, const std::string& where) {
    if (!object.is_object())
        throw FormatError(where + ": expected an object");
    RequireKnownKeys(
        object, {"function", "register", "type", "wordOrder", "scale", "offset", "unit"}, where);
    // Checked before any lookup, because operator[] on a const Json requires the key to exist.
    // "wordOrder" and "offset" are left out, being optional.
    for (const char* key : {"function", "register", "type", "scale", "unit"})
        if (!object.contains(key))
            throw FormatError(JoinPath(where, key) + ": missing");
    QuantityProfile quantity;
    quantity.table =
        Choice(object["function"], kTables, RegisterTableKey, JoinPath(where, "function"));
    // The type is read before the address because its width sets the highest address allowed.
    quantity.type = Choice(object["type"], kTypes, RegisterTypeKey, JoinPath(where, "type"));
    const Json& address = object["register"];
    const std::string addressWhat = JoinPath(where, "register");
    // The whole quantity must fit in the 16-bit address space: the last start is 65535 for one
    // register and 65534 for two.
    const uint32_t last = 65536 - RegisterCount(quantity.type);
    if (!address.is_number_integer())
        throw FormatError(addressWhat + ": expected a whole number from 0 to " +
                          std::to_string(last));
    // The parser stores non-negative integers as unsigned, so a signed one can only be too low and
    // an unsigned one only too high. After this check the cast to uint16_t loses nothing.
    if (address.is_number_unsigned() ? address.get<uint64_t>() > last : address.get<int64_t>() < 0)
        throw FormatError(addressWhat + ": " + address.dump() + " is outside 0 to " +
                          std::to_string(last));
    quantity.address = static_cast<uint16_t>(address.get<uint64_t>());
    if (object.contains("wordOrder")) {
        quantity.order =
            Choice(object["wordOrder"], kOrders, WordOrderKey, JoinPath(where, "wordOrder"));
        // Refused rather than ignored, so a profile can't suggest an order that has no effect.
        if (RegisterCount(quantity.type) == 1)
            throw FormatError(JoinPath(where, "wordOrder") + ": a " +
                              std::string(RegisterTypeKey(quantity.type)) +
                              " is one register and has no word order");
    }
    quantity.scale = FiniteNumber(object["scale"], JoinPath(where, "scale"));
    if (quantity.scale == 0.0)
        throw FormatError(JoinPath(where, "scale") + ": 0 would read every value as the offset");
    if (object.contains("offset"))
        quantity.offset = FiniteNumber(object["offset"], JoinPath(where, "offset"));
    quantity.unit = PlainText(object["unit"], MAX_PROFILE_UNIT, JoinPath(where, "unit"));
    return quantity;
}

Json QuantityJson(const QuantityProfile& quantity) {
    Json json;
    json["function"] = RegisterTableKey(quantity.table);
    json["register"] = quantity.address;
    json["type"] = RegisterTypeKey(quantity.type);
    // Written only for two registers, since ParseQuantity refuses the key on a single one.
    if (RegisterCount(quantity.type) == 2)
        json["wordOrder"] = WordOrderKey(quantity.order);
    json["scale"] = quantity.scale;
    json["offset"] = quantity.offset;
    json["unit"] = quantity.unit;
    return json;
}

} // namespace

ReadingProfile DefaultReadingProfile() {
    ReadingProfile profile;
    profile.name = "velqor-sim";
    // The word order has no effect on these one-register types. A raw 244 with scale 0.1 and
    // offset 0 reads as 24.4.
    profile.temperature = {
        RegisterTable::Holding, 0, RegisterType::Int16, WordOrder::HighFirst, 0.1, 0.0, "\u00B0C"};
    profile.humidity = {
        RegisterTable::Holding, 1, RegisterType::Uint16, WordOrder::HighFirst, 0.1, 0.0, "%RH"};
    return profile;
}

uint16_t RegisterCount(RegisterType type) {
    return type == RegisterType::Int32 || type == RegisterType::Float32 ? 2 : 1;
}

// The first element must be the register at quantity.address; elements past the type's width are
// ignored. Too few registers or a result that isn't finite gives no value.
std::optional<double> DecodeQuantity(const QuantityProfile& quantity,
                                     std::span<const uint16_t> registers) {
    const uint16_t count = RegisterCount(quantity.type);
    if (registers.size() < count)
        return std::nullopt;
    double raw = 0.0;
    if (count == 1) {
        // The same bits differ by type: 0xFFF6 is -10 as int16 and 65526 as uint16, so scale 0.1
        // gives -1 or 6552.6.
        raw = quantity.type == RegisterType::Int16 ? static_cast<int16_t>(registers[0])
                                                   : registers[0];
    } else {
        const bool highFirst = quantity.order == WordOrder::HighFirst;
        // Widened to 32 bits before the shift, which in plain int could run into the sign bit.
        // High word 0x41C4 and low word 0x0000 make 0x41C40000, the float 24.5; with lowFirst the
        // registers arrive as 0x0000, 0x41C4.
        const uint32_t high = registers[highFirst ? 0 : 1];
        const uint32_t low = registers[highFirst ? 1 : 0];
        const uint32_t bits = high << 16 | low;
        if (quantity.type == RegisterType::Int32) {
            raw = static_cast<int32_t>(bits);
        } else {
            raw = std::bit_cast<float>(bits);
            // A device can send the bit pattern of NaN or infinity, which is no reading.
            if (!std::isfinite(raw))
                return std::nullopt;
        }
    }
    const double value = raw * quantity.scale + quantity.offset;
    // Scaling can overflow even when raw is finite, so the result is checked too.
    return std::isfinite(value) ? std::optional(value) : std::nullopt;
}

ReadingProfile ParseReadingProfile(std::string_view text, const std::string& name) {
    // Outside the try block because ParseJson is given the name itself; the catch below would put
    // it in front a second time.
    const Json json = ParseJson(text, name);
    try {
        if (!json.is_object())
            throw FormatError("expected an object");
        CheckFormat(json, "");
        RequireKnownKeys(json, {"format", "name", "temperature", "humidity"}, "");
        ReadingProfile profile;
        if (json.contains("name"))
            profile.name = PlainText(json["name"], MAX_PROFILE_NAME, "name");
        // Each key is paired with a pointer to its field, so the loop fills the profile in place.
        for (const auto& [key, quantity] : {std::pair{"temperature", &profile.temperature},
                                            std::pair{"humidity", &profile.humidity}}) {
            if (!json.contains(key))
                throw FormatError(std::string(key) + ": missing");
            *quantity = ParseQuantity(json[key], key);
        }
        return profile;
    } catch (const FormatError& e) {
        // The checks above know only the key; the source is added here, as in "'p.json': humidity:
        // missing".
        throw FormatError(name + ": " + e.text());
    }
}

ReadingProfile ReadReadingProfileFile(const std::string& path) {
    const std::string name = "'" + path + "'";
    const int fd = OpenToRead(path);
    if (fd < 0)
        throw FormatError("cannot read " + name + ": " + std::strerror(errno));
    std::string text;
    // The descriptor is a plain int that nothing closes by itself, so it is closed on the
    // exception path as well. The read is capped at 1 MiB.
    try {
        text = ReadCapped(fd, name, size_t{1} << 20);
    } catch (...) {
        CloseFile(fd);
        throw;
    }
    CloseFile(fd);
    return ParseReadingProfile(text, name);
}

std::string ReadingProfileText(const ReadingProfile& profile) {
    Json fields;
    fields["name"] = profile.name;
    fields["temperature"] = QuantityJson(profile.temperature);
    fields["humidity"] = QuantityJson(profile.humidity);
    return DumpJson(Document(std::move(fields)), 2) + "\n";
}

std::string_view RegisterTableKey(RegisterTable table) {
    return table == RegisterTable::Input ? "input" : "holding";
}

std::string_view RegisterTypeKey(RegisterType type) {
    switch (type) {
    case RegisterType::Int16:
        return "int16";
    case RegisterType::Uint16:
        return "uint16";
    case RegisterType::Int32:
        return "int32";
    case RegisterType::Float32:
        return "float32";
    }
    // Reached only by a value outside the enumerators.
    return "int16";
}

std::string_view WordOrderKey(WordOrder order) {
    return order == WordOrder::LowFirst ? "lowFirst" : "highFirst";
}

std::string QuantitySummary(const QuantityProfile& quantity) {
    std::string text = std::string(RegisterTableKey(quantity.table)) + " register " +
                       std::to_string(quantity.address);
    // Two registers are shown as a range: address 10 gives "10-11". The sum is computed as int, so
    // it can't wrap at 16 bits.
    if (RegisterCount(quantity.type) == 2)
        text += "-" + std::to_string(quantity.address + 1);
    text += "; " + std::string(RegisterTypeKey(quantity.type));
    if (RegisterCount(quantity.type) == 2)
        text += " " + std::string(WordOrderKey(quantity.order));
    text += "; scale " + Number(quantity.scale) + "; offset " + Number(quantity.offset) + "; " +
            quantity.unit;
    return text;
}

} // namespace velqor::formats
