#pragma once
// A document, key or value the record format refuses. The message names what
// is wrong and where ("connections[2].targetPort: 70000 is outside 0 to 65535");
// each front end adds where the text came from and shows it its own way.

#include <stdexcept>

namespace velqor::formats {

class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace velqor::formats
