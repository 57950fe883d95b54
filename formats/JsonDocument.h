#pragma once
// The JSON documents both tools read and write: parsing with the nesting
// bounded, the "format" number, keys checked against the ones a document may
// have, and the text as it is written.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace velqor::formats {

// Keys keep the order they were written in: a file reads as it was laid out.
using Json = nlohmann::ordered_json;

// The format number of every document written. Within one number fields may be
// added, but no field changes meaning or type; a reader refuses a higher number.
inline constexpr int JSON_FORMAT = 1;
// Deeper than any document written (a plan is five levels deep), and far short
// of what would exhaust the stack of a recursive walk.
inline constexpr int MAX_JSON_DEPTH = 32;

// The text parsed, nesting bounded; a FormatError starting with name (where the
// text came from) when it is no JSON, nests too deep or holds a number too
// large for a double.
Json ParseJson(std::string_view text, const std::string& name);

// The library's message without its "[json.exception.parse_error.101] " tag.
std::string JsonErrorReason(const Json::exception& e);

// "modules[3].net" + "gateway" = "modules[3].net.gateway"; "" + "gateway" = "gateway".
std::string JoinPath(const std::string& base, std::string_view key);

// FormatError for the first key of the object that is not one of known, named
// with its place and, when it looks like a typo, the key it may stand for.
void RequireKnownKeys(const Json& object, std::span<const std::string_view> known,
                      const std::string& where);
inline void RequireKnownKeys(const Json& object, std::initializer_list<std::string_view> known,
                             const std::string& where) {
    RequireKnownKeys(object, std::span(known.begin(), known.size()), where);
}

// The object's "format", when it has one: a whole number from 1 to JSON_FORMAT.
// A document without one is read as format 1.
void CheckFormat(const Json& object, const std::string& where);

// A document as it is written: "format" first, then the fields.
Json Document(Json fields);

// The JSON text; bytes that are not UTF-8 (an interface name, say) are replaced
// rather than aborting the output.
std::string DumpJson(const Json& json, int indent = -1);

} // namespace velqor::formats
