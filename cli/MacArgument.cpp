/*
 * Turns typed text into a Mac through formats::ParseMacAnyForm, or throws a BadValue that quotes
 * the text and lists accepted forms.
 */
#include "MacArgument.h"

#include "CliError.h"

#include "StrictValues.h"

#include <string>

namespace velqor::cli {

Mac RequireMac(std::string_view text, std::string_view what) {
    if (const auto mac = formats::ParseMacAnyForm(text))
        return *mac;
    throw BadValue(std::string("invalid ") + std::string(what) + " '" + std::string(text) +
                   "' (expected 00-11-22-33-AA-BB, 00:11:22:33:AA:BB or 00112233AABB)");
}

} // namespace velqor::cli
