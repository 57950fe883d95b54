#pragma once
// A document, key or value the record format refuses. The message names what
// is wrong and where ("connections[2].targetPort: 70000 is outside 0 to 65535");
// each front end adds where the text came from and shows it its own way.

#include <stdexcept>
#include <string>

namespace velqor::formats {

class FormatError : public std::runtime_error {
public:
    explicit FormatError(const std::string& message)
        : std::runtime_error(message), m_text(message) {}
    // The whole message: what() ends at a zero byte that a quoted value holds.
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};

} // namespace velqor::formats
