#pragma once
// The window's message for a failure of the network layer.

#include "NetErrorSink.h"

#include <QString>

// The message box text for the failed step; empty for a failure the window does
// not show in a box.
QString NetFailureText(const velqor::net::NetFailure& failure);
