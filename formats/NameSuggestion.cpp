/*
 * Finds the known name nearest to a mistyped one and words it as a hint to append to an error
 * message. Each candidate is scored by edit distance, and only one close enough for the typed
 * length is offered.
 */
#include "NameSuggestion.h"

#include <algorithm>
#include <vector>

namespace velqor::formats {

namespace {

// Letters inserted, removed, replaced, or two neighbours swapped ("gte" for "get").
size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] != b[j - 1] ? 1 : 0)});
            // For "gte" and "get" this takes d[1][1] + 1 = 1, where two replacements would cost 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

} // namespace

std::optional<std::string_view> ClosestName(std::string_view typed,
                                            std::span<const std::string_view> names) {
    std::optional<std::string_view> best;
    // One above the largest distance allowed, as the test below is strict: six letters allow 2, so
    // the search starts at 3. On a tie the name listed first stays.
    size_t bestDistance = std::max<size_t>(1, typed.size() / 3) + 1;
    for (std::string_view name : names) {
        const size_t distance = EditDistance(typed, name);
        if (distance < bestDistance) {
            best = name;
            bestDistance = distance;
        }
    }
    return best;
}

std::string DidYouMean(std::string_view typed, std::span<const std::string_view> names) {
    const auto close = ClosestName(typed, names);
    return close ? " (did you mean '" + std::string(*close) + "'?)" : std::string();
}

} // namespace velqor::formats
