#pragma once
// The JSON velqorctl reads (--from files, plans) and writes (every --json
// document), in the shared formats of formats/. Reading never aborts: a file
// that cannot be read, is no JSON, nests too deep or holds an unknown key is a
// CliError (exit 2) naming the file and what is wrong.

#include "InputFile.h"
#include "JsonDocument.h"
#include "Mac.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace velqor::cli {

using formats::Document;
using formats::DumpJson;
using formats::Json;

using formats::MAX_INPUT_BYTES;

// How messages name an input: "'path'", or "standard input" for "-".
std::string InputName(const std::string& path);

// The whole content of a file, or of standard input for "-", up to
// MAX_INPUT_BYTES.
std::string ReadInput(const std::string& path);

// ReadInput, then the text parsed (nesting bounded).
Json ReadJsonFile(const std::string& path);

// Runs check, which reads or applies what came from the input called name: any
// failure, a CliError, a FormatError or an exception of the JSON library,
// becomes a CliError (exit 2) that starts with the name.
void CheckInput(const std::string& name, const std::function<void()>& check);

// What a set command applies, in order: the --from file (none when fromFile is
// empty), checked by check before anything is sent, then the patch that options
// makes and checks (none when empty), so a typed value wins over the file's. A
// file that was read from another MAC gets a note on stderr.
std::vector<Json> SetPatches(const std::string& fromFile, const Mac& mac,
                             const std::function<void(const Json&)>& check,
                             const std::function<Json()>& options);

} // namespace velqor::cli
