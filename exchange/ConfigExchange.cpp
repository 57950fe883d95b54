#include "ConfigExchange.h"

#include "ConfigTransport.h"
#include "Discovery.h"
#include "ModuleCommands.h"
#include "ParamBlock.h"

#include <type_traits>

namespace velqor::exchange {

ConfigExchange::ConfigExchange(ExchangeListener& listener, net::NetErrorSink& errors,
                               RequestTiming timing)
    : ConfigExchange(listener, std::make_unique<net::ConfigTransport>(errors), timing) {}

ConfigExchange::ConfigExchange(ExchangeListener& listener,
                               std::unique_ptr<net::FrameTransport> transport, RequestTiming timing)
    : m_listener(listener), m_transport(std::move(transport)), m_pending(timing) {}

ConfigExchange::~ConfigExchange() {
    // The receiver thread must be joined before the inbox it pushes into goes away.
    shutdown();
}

bool ConfigExchange::start(std::function<void()> onReady) {
    m_owner.check();
    m_inbox.setOnReady(std::move(onReady));
    return m_transport->start(
        [this](std::vector<net::ReceivedDatagram>&& batch) { m_inbox.push(std::move(batch)); });
}

void ConfigExchange::shutdown() {
    m_owner.check();
    m_transport->shutdown();
}

void ConfigExchange::refreshAdapterSlots(std::span<const net::HostAddress> addresses) {
    m_owner.check();
    m_transport->refreshAdapterSlots(addresses);
}

void ConfigExchange::send(std::span<const uint8_t> frame) {
    m_listener.onFrameSent(frame);
    m_transport->broadcastFrame(frame);
}

RequestId ConfigExchange::request(RequestKind kind, const Mac& mac, std::vector<uint8_t> frame) {
    m_owner.check();
    // Waiting before it leaves, so that whoever hears of the send sees its deadline.
    const RequestId id = m_pending.add(kind, mac, frame, Clock::now());
    send(frame);
    return id;
}

void ConfigExchange::search() {
    m_owner.check();
    send(EncodeSearchRequest());
}

RequestId ConfigExchange::readNetRecord(const Mac& mac) {
    return request(RequestKind::ReadNet, mac, EncodeReadNetRequest(mac));
}

RequestId ConfigExchange::writeNetRecord(const Mac& mac, const NetParamRecord& record) {
    return request(RequestKind::WriteNet, mac, EncodeWriteNetRequest(record, mac));
}

RequestId ConfigExchange::readDeviceParams(const Mac& mac) {
    return request(RequestKind::ReadDeviceParams, mac,
                   EncodeDeviceParamRequest(mac, PARAM_OP_READ, StandardDeviceParamList(),
                                            DeviceParamStore{}));
}

RequestId ConfigExchange::writeDeviceParams(const Mac& mac, const DeviceParamStore& store) {
    return request(RequestKind::WriteDeviceParams, mac,
                   EncodeDeviceParamRequest(mac, PARAM_OP_WRITE, StandardDeviceParamList(), store));
}

void ConfigExchange::factoryReset(const Mac& mac) {
    m_owner.check();
    send(EncodeFactoryResetRequest(mac));
}

void ConfigExchange::writeMac(const Mac& mac, const Mac& newMac) {
    m_owner.check();
    send(EncodeWriteMacRequest(mac, newMac));
}

void ConfigExchange::deliver(Clock::time_point now) {
    m_owner.check();
    for (net::ReceivedDatagram& datagram : m_inbox.takeAll())
        m_taken.push_back(std::move(datagram));
    // One at a time from a queue of our own: a listener that runs a nested event
    // loop (a modal box) may deliver again, and arrival order still holds.
    while (!m_taken.empty()) {
        const net::ReceivedDatagram datagram = std::move(m_taken.front());
        m_taken.pop_front();
        route(datagram);
    }
    expire(now);
}

void ConfigExchange::route(const net::ReceivedDatagram& datagram) {
    m_listener.onDatagram(datagram);
    const auto reply = DecodeReply(datagram.bytes);
    if (!reply)
        return;
    const Arrival arrival{datagram.sender, datagram.interfaceIndex};
    if (const auto* entry = std::get_if<DeviceEntry>(&*reply)) {
        m_listener.onSearchReply(*entry, arrival);
        return;
    }
    if (auto answered = m_pending.takeAnswered(*reply)) {
        m_listener.onRequestEnded(RequestOutcome{answered->id, answered->kind, answered->mac,
                                                 answered->attempts, *reply});
        return;
    }
    m_listener.onUnansweredReply(*reply, arrival);
}

void ConfigExchange::expire(Clock::time_point now) {
    PendingRequests::Due due = m_pending.takeDue(now);
    for (const PendingRequest& request : due.resend) {
        m_listener.onRequestResent(request);
        send(request.frame);
    }
    for (const PendingRequest& request : due.expired)
        m_listener.onRequestEnded(
            RequestOutcome{request.id, request.kind, request.mac, request.attempts, std::nullopt});
}

void ConfigExchange::waitForDatagrams(Clock::time_point until) {
    m_owner.check();
    m_inbox.waitUntil(until);
}

std::optional<Clock::time_point> ConfigExchange::nextDeadline() const {
    return m_pending.nextDeadline();
}

bool ConfigExchange::waiting(RequestId id) const {
    return m_pending.contains(id);
}

} // namespace velqor::exchange
