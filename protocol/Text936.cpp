#include "Text936.h"

namespace velqor {

// The same on every platform: what the conversion of the platform makes of it.
std::optional<size_t> Cp936ByteCount(std::string_view utf8) {
    const auto bytes = EncodeCp936(utf8);
    if (!bytes)
        return std::nullopt;
    return bytes->size();
}

} // namespace velqor
