#pragma once
// The window's message for a failure of the network layer.

#include "NetErrorSink.h"

#include <QString>

#include <string>

// The message box text for the failed step; empty for a failure the window does
// not show in a box.
QString NetFailureText(const velqor::net::NetFailure& failure);

// The information area's line for a failure that leaves the window unable to
// receive replies (port 1901 taken, no receiver); empty for any other.
std::string NetFailureLine(const velqor::net::NetFailure& failure);
