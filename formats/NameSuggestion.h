#pragma once
// The name a typo most likely meant, for messages about unknown keys and
// commands.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velqor::formats {

// The closest name by edit distance, when at most a third of the typed letters
// (and at least one) differ. Empty when none is.
std::optional<std::string_view> ClosestName(std::string_view typed,
                                            std::span<const std::string_view> names);

// " (did you mean 'gateway'?)" or nothing.
std::string DidYouMean(std::string_view typed, std::span<const std::string_view> names);

} // namespace velqor::formats
