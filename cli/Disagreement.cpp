/*
 * Words the message for one request that drew differing answers: how many there were, and which
 * fields differ, each named once in the order first found.
 */
#include "Disagreement.h"

#include "AnswerDifferences.h"
#include "ModuleLink.h"

#include "ParamBlock.h"

#include <algorithm>
#include <type_traits>

namespace velqor::cli {

std::string DisagreementText(exchange::RequestKind kind, const Mac& mac, const Reply& first,
                             std::span<const Reply> others) {
    std::vector<std::string> fields;
    for (const Reply& other : others)
        for (std::string& field : ops::DifferingFields(first, other))
            if (std::find(fields.begin(), fields.end(), field) == fields.end())
                fields.push_back(std::move(field));
    std::string text =
        std::to_string(others.size() + 1) + " different answers to " + Describe(kind, mac);
    if (!fields.empty()) {
        text += " (they differ in ";
        for (size_t i = 0; i < fields.size(); ++i)
            text += (i ? ", " : "") + fields[i];
        text += ")";
    }
    return text;
}

} // namespace velqor::cli
