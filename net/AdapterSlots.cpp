/*
 * Keeps a fixed set of UDP sockets in step with the host's address list and broadcasts frames
 * through those that are bound. refresh() matches slots to addresses by position, leaves the slots
 * that keeps() accepts and rebuilds the others with reopen(). The bound flag, set as reopen()'s
 * last step, decides which slots send and which are listed. Failures go to the caller's sink and
 * do not stop the remaining slots.
 */
#include "AdapterSlots.h"

#include <algorithm>

namespace velqor::net {

// The address alone is not enough: a slot whose bind failed still holds its address. Testing bound
// as well makes the next refresh try that slot again.
bool AdapterSlots::keeps(size_t index, uint32_t address) const {
    const AdapterSlot& slot = m_adapterSlots[index];
    return slot.bound && slot.localAddr.address == address;
}

void AdapterSlots::refresh(std::span<const HostAddress> addresses, NetErrorSink& errors) {
    const size_t count = std::min(addresses.size(), ADAPTER_SLOT_COUNT);
    for (size_t i = 0; i < count; ++i) {
        if (!keeps(i, addresses[i].address))
            reopen(m_adapterSlots[i], addresses[i], errors);
    }
    // A slot past the list belongs to an adapter that is gone or no longer chosen:
    // left open it would go on sending.
    for (size_t i = count; i < ADAPTER_SLOT_COUNT; ++i)
        m_adapterSlots[i] = AdapterSlot{};
}

void AdapterSlots::reopen(AdapterSlot& slot, const HostAddress& address, NetErrorSink& errors) {
    slot = AdapterSlot{};
    const auto report = [&](NetStep step, int result = -1) {
        errors.report(
            NetFailure{step, LastSocketError(), result, address.address, address.interfaceName});
    };
    if (!slot.sock.open())
        return report(NetStep::OpenSlotSocket);
    if (!slot.sock.setBroadcast(true))
        return report(NetStep::SlotBroadcastOption);
    // Has to precede the bind. When the list A, B shrinks to B, slot 0 binds to B while slot 1
    // still holds it, as slots past the list are emptied last.
    if (!slot.sock.setReuseAddress(true))
        return report(NetStep::SlotReuseOption);
    slot.localAddr = Endpoint{address.address, m_port};
    slot.interfaceName = address.interfaceName;
    const int result = slot.sock.bindResult(slot.localAddr);
    if (result != 0)
        return report(NetStep::BindSlot, result);
    slot.bound = true;
}

void AdapterSlots::broadcast(std::span<const uint8_t> frame, NetErrorSink& errors) {
    for (AdapterSlot& slot : m_adapterSlots) {
        if (!slot.bound)
            continue;
        const long sent = slot.sock.sendTo(frame, Endpoint{LIMITED_BROADCAST, m_port});
        // A send of 0 bytes sets no socket error, so it is reported with error 0 instead of a
        // stale code.
        if (sent <= 0)
            errors.report(NetFailure{NetStep::Send, sent < 0 ? LastSocketError() : 0,
                                     static_cast<int>(sent), slot.localAddr.address,
                                     slot.interfaceName});
    }
}

std::vector<SocketHandle>
AdapterSlots::socketsKeptBy(std::span<const HostAddress> addresses) const {
    std::vector<SocketHandle> kept;
    for (size_t i = 0; i < ADAPTER_SLOT_COUNT; ++i) {
        const AdapterSlot& slot = m_adapterSlots[i];
        if (!slot.bound)
            continue;
        // Uses the same test as refresh(), so the two agree on which sockets survive. The size
        // check comes first because the list may be shorter than the slots.
        if (i < addresses.size() && keeps(i, addresses[i].address))
            kept.push_back(slot.sock.fd());
    }
    return kept;
}

std::vector<SocketHandle> AdapterSlots::boundSockets() const {
    std::vector<SocketHandle> bound;
    for (const AdapterSlot& slot : m_adapterSlots)
        if (slot.bound)
            bound.push_back(slot.sock.fd());
    return bound;
}

std::vector<std::string> AdapterSlots::boundInterfaceNames() const {
    std::vector<std::string> names;
    for (const AdapterSlot& slot : m_adapterSlots)
        if (slot.bound)
            names.push_back(slot.interfaceName);
    return names;
}

void AdapterSlots::closeAll() {
    for (AdapterSlot& slot : m_adapterSlots)
        slot = AdapterSlot{};
}

} // namespace velqor::net
