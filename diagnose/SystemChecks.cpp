/*
 * Runs the machine's checks in a fixed order and hands each finding to the caller's callback as
 * soon as it is due. The steps that start outside tools share one ToolClock, so they all draw on
 * the same time and the same stop. The port and the queue are probed together on real sockets,
 * which are closed before the firewall is looked at.
 */
#include "SystemChecks.h"

#include "PlatformChecks.h"

#include "AdapterSlots.h"
#include "ReceiveSocket.h"

namespace velqor::diagnose {

namespace {

class RecordingSink : public net::NetErrorSink {
public:
    void report(const net::NetFailure& failure) override { failures.push_back(failure); }
    std::vector<net::NetFailure> failures;
};

// Binds the receiving socket and the adapter slots as the tool does, and reads
// the queue the receiving socket got. Everything is closed again.
std::pair<Check, Check> ProbePortAndQueue(ToolClock& tools,
                                          const std::vector<net::HostAddress>& adapters,
                                          const SystemCheckOptions& options) {
    // Asked before our own sockets exist, so that they are not listed.
    const auto holders = ProgramsOnPort(tools);

    // One sink serves both the receiving socket and the adapter slots, so PortCheck gets the
    // failures of both in the order they came.
    RecordingSink sink;
    net::ReceiveQueue queue;
    if (options.testQueueBytes)
        queue = net::ReceiveQueue{*options.testQueueBytes, false};
    net::ReceiveSocket receiver;
    receiver.open(sink, CONFIG_PORT, queue);
    // Read while the socket is still open, since it is closed again before the checks are built.
    const int queueBytes = receiver.queueBytes();
    net::AdapterSlots slots;
    slots.refresh(adapters, sink);
    slots.closeAll();
    receiver.close();

    return {PortCheck(sink.failures, holders, options.words), QueueCheck(queueBytes)};
}

} // namespace

void CheckSystem(const SystemCheckOptions& options, const std::function<void(Check)>& found,
                 const ProbeStop* stop) {
    const auto stopped = [stop] { return stop && stop->stopped(); };
    const auto host = net::ListHostAddresses();
    const auto adapters = SearchAdapters(host, options.interfaces);
    ToolClock tools(kTimePerTool, kTimeForTools, stop);
    found(CheckAdapters(host, options.interfaces));
    if (stopped())
        return;
    found(RouteCheck(tools, adapters));
    if (stopped())
        return;
    // Held back until the stop has been asked: a stop during the probe drops both findings.
    auto [port, queue] = ProbePortAndQueue(tools, adapters, options);
    if (stopped())
        return;
    found(std::move(port));
    found(std::move(queue));
    Check firewall = FirewallCheck(tools, ReplyAdapters(adapters));
    if (stopped())
        return;
    found(std::move(firewall));
    found(RpFilterCheck(adapters));
}

} // namespace velqor::diagnose
