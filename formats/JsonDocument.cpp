#include "JsonDocument.h"

#include "FormatError.h"
#include "NameSuggestion.h"

#include <algorithm>

namespace velqor::formats {

namespace {

// The deepest nesting of objects and lists in the text, counted outside strings;
// stops counting once past limit. The parser itself keeps no recursion, but
// copying, printing and checking a value do: the depth is bounded before the
// text is parsed. (The library's parser callback could count it too, but its
// bookkeeping makes a list of many objects quadratic.)
int NestingDepth(std::string_view text, int limit) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit)
                return deepest;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

} // namespace

std::string JsonErrorReason(const Json::exception& e) {
    const std::string_view text = e.what();
    const size_t tagEnd = text.find("] ");
    return std::string(tagEnd == std::string_view::npos ? text : text.substr(tagEnd + 2));
}

Json ParseJson(std::string_view text, const std::string& name) {
    if (NestingDepth(text, MAX_JSON_DEPTH) > MAX_JSON_DEPTH)
        throw FormatError(name + " nests objects and lists deeper than " +
                          std::to_string(MAX_JSON_DEPTH) + " levels");
    try {
        return Json::parse(text);
    } catch (const Json::parse_error& e) {
        throw FormatError(name + " is not valid JSON: " + JsonErrorReason(e));
    } catch (const Json::exception& e) {
        // A number too large for a double (1e400), among others.
        throw FormatError(name + ": " + JsonErrorReason(e));
    }
}

std::string JoinPath(const std::string& base, std::string_view key) {
    return base.empty() ? std::string(key) : base + "." + std::string(key);
}

void RequireKnownKeys(const Json& object, std::span<const std::string_view> known,
                      const std::string& where) {
    for (const auto& [key, value] : object.items())
        if (std::find(known.begin(), known.end(), key) == known.end())
            throw FormatError(JoinPath(where, key) + ": unknown key" + DidYouMean(key, known));
}

void CheckFormat(const Json& object, const std::string& where) {
    if (!object.contains("format"))
        return;
    const Json& format = object["format"];
    const std::string what = JoinPath(where, "format");
    if (!format.is_number_integer() || format.get<long long>() < 1)
        throw FormatError(what + ": expected a whole number from 1 to " +
                          std::to_string(JSON_FORMAT));
    if (format.get<long long>() > JSON_FORMAT)
        throw FormatError(what + ": " + format.dump() + " is newer than the format " +
                          std::to_string(JSON_FORMAT) + " this program reads");
}

Json Document(Json fields) {
    Json document;
    document["format"] = JSON_FORMAT;
    for (auto& [key, value] : fields.items())
        if (key != "format")
            document[key] = std::move(value);
    return document;
}

std::string DumpJson(const Json& json, int indent) {
    return json.dump(indent, ' ', false, Json::error_handler_t::replace);
}

} // namespace velqor::formats
