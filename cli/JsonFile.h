#pragma once
// The JSON velqorctl reads (--from files, plans) and writes (every --json
// document). Reading never aborts: a file that cannot be read, is no JSON,
// nests too deep or holds an unknown key is a CliError (exit 2) naming the file
// and what is wrong.

#include "RecordJson.h"

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace velqor::cli {

// The format number of the JSON velqorctl writes. Within one number fields may be
// added, but no field changes meaning or type; a reader refuses a higher number.
inline constexpr int JSON_FORMAT = 1;
// Deeper than any file velqorctl writes (a plan is five levels deep), and far
// short of what would exhaust the stack of a recursive walk.
inline constexpr int MAX_JSON_DEPTH = 32;
// A plan of 100,000 fully written modules stays well below this.
inline constexpr size_t MAX_INPUT_BYTES = size_t{256} << 20;

// How messages name an input: "'path'", or "standard input" for "-".
std::string InputName(const std::string& path);

// The whole content of a file, or of standard input for "-".
std::string ReadInput(const std::string& path);

// The JSON text parsed, nesting bounded; name says where it came from.
Json ParseJson(std::string_view text, const std::string& name);

// ReadInput and ParseJson.
Json ReadJsonFile(const std::string& path);

// Runs check, which reads or applies what came from the input called name: any
// failure, a CliError or an exception of the JSON library, becomes a CliError
// (exit 2) that starts with the name.
void CheckInput(const std::string& name, const std::function<void()>& check);

// "modules[3].net" + "gateway" = "modules[3].net.gateway"; "" + "gateway" = "gateway".
std::string JoinPath(const std::string& base, std::string_view key);

// CliError for the first key of the object that is not one of known, named with
// its place and, when it looks like a typo, the key it may stand for.
void RequireKnownKeys(const Json& object, std::span<const std::string_view> known,
                      const std::string& where);
inline void RequireKnownKeys(const Json& object, std::initializer_list<std::string_view> known,
                             const std::string& where) {
    RequireKnownKeys(object, std::span(known.begin(), known.size()), where);
}

// The object's "format", when it has one: a whole number from 1 to JSON_FORMAT.
// A document without one is read as format 1.
void CheckFormat(const Json& object, const std::string& where);

// A document as velqorctl writes it: "format" first, then the fields.
Json Document(Json fields);

// The JSON text; bytes that are not UTF-8 (an interface name, say) are replaced
// rather than aborting the output.
std::string DumpJson(const Json& json, int indent = -1);

} // namespace velqor::cli
