#pragma once
// Where net/ sends its failure reports: which step failed and the system's error.
// net/ never shows anything itself: the window turns a report into a message
// box, the command line into an error line.

#include <cstdint>
#include <string>

namespace velqor::net {

enum class NetStep {
    OpenReceiveSocket,      // socket() for the receiving endpoint
    ReceiveBroadcastOption, // SO_BROADCAST on it
    ReceiveReuseOption,     // SO_REUSEADDR on it
    BindReceiveSocket,      // bind to 0.0.0.0:1901
    OpenSlotSocket,         // socket() for an adapter slot
    SlotBroadcastOption,    // SO_BROADCAST on it
    SlotReuseOption,        // SO_REUSEADDR on it
    BindSlot,               // bind to the adapter's address:1901
    Send,                   // sendto through a bound slot
    StartReceiver,          // the receiver thread could not be started
};

struct NetFailure {
    NetStep step = NetStep::OpenReceiveSocket;
    int error = 0;             // errno; 0 when the call failed without one (a send of 0 bytes)
    int result = 0;            // the failing call's own result, where a report shows it (bind: -1)
    uint32_t address = 0;      // the local address concerned, host byte order; 0 when none
    std::string interfaceName; // the adapter concerned; empty when none

    bool operator==(const NetFailure&) const = default;
};

class NetErrorSink {
public:
    virtual ~NetErrorSink() = default;
    // One failure. Called on the thread that ran the failing step (the thread that
    // owns the transport).
    virtual void report(const NetFailure& failure) = 0;
};

} // namespace velqor::net
