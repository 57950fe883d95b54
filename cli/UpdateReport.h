#pragma once
// How the outcome of an update is told: net set, device set and apply use the
// same words.

#include "JsonFile.h"

#include "Mac.h"
#include "PartOps.h"

#include <string>

namespace velqor::cli {

// "network parameters written", "nothing to change: ... already holds these
// network parameters; nothing written", with what the read-back showed.
std::string UpdateConfirmation(const std::string& what, const Mac& mac,
                               const ops::UpdateResult& result);

// "written", "written (acknowledgement lost; the read-back shows the new values)", ...
std::string WrittenText(const ops::UpdateResult& result);

// A change's value for a terminal: a text as it is (made safe), anything else as JSON.
std::string ValueText(const Json& value);

} // namespace velqor::cli
