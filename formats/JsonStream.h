#pragma once
// A JSON document written as its parts are known, so that a list of many
// modules is never held whole: "format" first, then the fields in order, one
// list among them item by item. The text is the one DumpJson(document, 2)
// gives for the whole value, with a newline after it; each item is made with
// the library, one at a time.

#include "JsonDocument.h"

#include <functional>
#include <string>
#include <string_view>

namespace velqor::formats {

class JsonStream {
public:
    using Sink = std::function<void(std::string_view)>;

    // Writes nothing yet: "format" goes out with the first field.
    explicit JsonStream(Sink sink);
    // Closes what is still open (a run that ended early still leaves one valid
    // document); a sink that fails then is not asked again.
    ~JsonStream();
    JsonStream(const JsonStream&) = delete;
    JsonStream& operator=(const JsonStream&) = delete;

    void field(std::string_view key, const Json& value);
    // The list under key; its items follow, until endList() or end().
    void beginList(std::string_view key);
    void item(const Json& value);
    void endList();
    // Closes an open list and the document. Later calls do nothing.
    void end();

    bool ended() const { return m_state == State::Ended; }

private:
    enum class State { Fresh, InObject, InList, Ended };

    void write(const std::string& text);
    // What opens the document, or closes an open list, before a field.
    std::string opening();
    std::string key(std::string_view name);

    Sink m_sink;
    State m_state = State::Fresh;
    bool m_emptyList = true;
};

} // namespace velqor::formats
