#pragma once
// Reading a file both tools were handed (a record file, a plan), capped so that
// a huge or endless input ends in a message rather than in exhausted memory.

#include <cstddef>
#include <string>

namespace velqor::formats {

// A plan of 100,000 fully written modules stays well below this.
inline constexpr size_t MAX_INPUT_BYTES = size_t{256} << 20;

// Everything left to read from fd, which stays open. A FormatError starting
// with name (how messages call the input) when it is a folder, cannot be read
// or holds more than cap bytes: "'a.json' is larger than 256 MiB".
std::string ReadCapped(int fd, const std::string& name, size_t cap = MAX_INPUT_BYTES);

} // namespace velqor::formats
