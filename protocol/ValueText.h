#pragma once
// How parameter values are shown, so that what is shown can be written back
// unchanged.

#include <string>

namespace velqor {

// One decimal ("30.0"), or more when the float needs them to read back to the
// same bits ("25.25", "0.25"). Not-a-number and infinities give "nan", "inf", "-inf".
std::string FormatParamFloat(float value);

} // namespace velqor
