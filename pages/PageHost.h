#pragma once
// What a tab page needs from the window that hosts it: the exchange with the
// modules (the chosen module's state, and the requests it sends) and the
// information area. Pages know nothing else of the window, so a test can host
// one with a fake exchange and no sockets.

#include <string_view>

namespace velqor::exchange {
class ConfigExchange;
}

// The information area as the pages write it: whole lines ending in "\r\n",
// shown at the next refresh.
class InfoArea {
public:
    virtual ~InfoArea() = default;
    virtual void clear() = 0;
    virtual void append(std::string_view line) = 0;
    virtual void refresh() = 0;
};

class PageHost {
public:
    virtual ~PageHost() = default;
    virtual velqor::exchange::ConfigExchange& exchange() = 0;
    virtual InfoArea& info() = 0;
};
