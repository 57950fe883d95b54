#pragma once
// UTF-8 and UTF-16, for the platform calls that take wide text (Windows file
// names, command lines). Strict one way: a name that is no valid UTF-8 is not
// guessed at.

#include <optional>
#include <string>
#include <string_view>

namespace velqor {

// Nothing when the text is not valid UTF-8 (overlong forms, surrogates, bytes
// past U+10FFFF, cut sequences) or holds a NUL, which no such call can take.
[[nodiscard]] std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8);

// A lone surrogate (which Windows names may hold) becomes U+FFFD.
[[nodiscard]] std::string Utf16ToUtf8(std::u16string_view utf16);

} // namespace velqor
