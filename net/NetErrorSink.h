#pragma once
// Where net/ sends its failure reports. net/ never shows anything itself: the window
// turns a report into a message box, the command line into an error line.

#include <string>

namespace velqor::net {

class NetErrorSink {
public:
    virtual ~NetErrorSink() = default;
    // One failure, as the UTF-8 text the user is shown. Called on the thread that
    // ran the failing step (the UI thread for everything in net/).
    virtual void report(const std::string& text) = 0;
};

} // namespace velqor::net
