#pragma once

#include "Mac.h"

#include <optional>
#include <string>
#include <string_view>

namespace velqor::cli {

// 00-11-22-33-AA-BB, 00:11:22:33:aa:bb or 00112233AABB, or a CliError (exit 2)
// naming what was given.
Mac RequireMac(std::string_view text, std::string_view what = "MAC");

} // namespace velqor::cli
