#include "JsonStream.h"

#include <utility>

namespace velqor::formats {

namespace {

// value as DumpJson(value, 2) writes it at this depth: a raw newline only ever
// stands between elements (one inside a string is escaped), so indenting after
// each one places the lines as the whole document's dump would.
std::string Nested(const Json& value, std::string_view indent) {
    const std::string text = DumpJson(value, 2);
    std::string nested;
    nested.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        nested += c;
        if (c == '\n')
            nested += indent;
    }
    return nested;
}

} // namespace

JsonStream::JsonStream(Sink sink) : m_sink(std::move(sink)) {}

JsonStream::~JsonStream() {
    try {
        end();
    } catch (...) { // already failing, and said so once
    }
}

void JsonStream::write(const std::string& text) {
    try {
        m_sink(text);
    } catch (...) {
        // Whatever was cut off cannot be mended: nothing more is written.
        m_state = State::Ended;
        throw;
    }
}

std::string JsonStream::opening() {
    std::string text;
    if (m_state == State::Fresh)
        text = "{\n  \"format\": " + std::to_string(JSON_FORMAT);
    else if (m_state == State::InList)
        text = m_emptyList ? "]" : "\n  ]";
    m_state = State::InObject;
    return text;
}

std::string JsonStream::key(std::string_view name) {
    return opening() + ",\n  " + DumpJson(Json(std::string(name))) + ": ";
}

void JsonStream::field(std::string_view name, const Json& value) {
    if (m_state == State::Ended || name == "format")
        return;
    write(key(name) + Nested(value, "  "));
}

void JsonStream::beginList(std::string_view name) {
    if (m_state == State::Ended)
        return;
    const std::string text = key(name) + "[";
    m_state = State::InList;
    m_emptyList = true;
    write(text);
}

void JsonStream::item(const Json& value) {
    if (m_state != State::InList)
        return;
    const bool first = m_emptyList;
    m_emptyList = false;
    write((first ? "\n    " : ",\n    ") + Nested(value, "    "));
}

void JsonStream::endList() {
    if (m_state == State::InList)
        write(opening());
}

void JsonStream::end() {
    if (m_state == State::Ended)
        return;
    const std::string text = opening() + "\n}\n";
    m_state = State::Ended;
    m_sink(text);
}

} // namespace velqor::formats
