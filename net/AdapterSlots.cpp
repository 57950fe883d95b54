#include "AdapterSlots.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace velqor::net {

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
}

void AdapterSlots::reopen(AdapterSlot& slot, const HostAddress& address, NetErrorSink& errors) {
    slot = AdapterSlot{};
    if (!slot.sock.open()) {
        errors.report("套接字创建失败");
        return;
    }
    if (!slot.sock.setBroadcast(true)) {
        errors.report("设置socket规则失败");
        return;
    }
    if (!slot.sock.setReuseAddress(true)) {
        errors.report("设置socket规则失败2");
        return;
    }
    slot.localAddr = Endpoint{address.address, m_port};
    slot.interfaceName = address.interfaceName;
    const int result = slot.sock.bindResult(slot.localAddr);
    if (result != 0) {
        const int code = errno;
        char text[96];
        std::snprintf(text, sizeof text, "绑定SOCKET出错 %d  错误代码 %d", result, code);
        errors.report(text);
        return;
    }
    slot.bound = true;
}

void AdapterSlots::broadcast(std::span<const uint8_t> frame, NetErrorSink& errors) {
    for (AdapterSlot& slot : m_adapterSlots) {
        if (!slot.bound)
            continue;
        if (slot.sock.sendTo(frame, Endpoint{LIMITED_BROADCAST, m_port}) <= 0)
            errors.report("端口被占用");
    }
}

std::vector<int> AdapterSlots::socketsKeptBy(std::span<const HostAddress> addresses) const {
    std::vector<int> kept;
    for (size_t i = 0; i < ADAPTER_SLOT_COUNT; ++i) {
        const AdapterSlot& slot = m_adapterSlots[i];
        if (!slot.bound)
            continue;
        if (i >= addresses.size() || keeps(i, addresses[i].address))
            kept.push_back(slot.sock.fd());
    }
    return kept;
}

std::vector<int> AdapterSlots::boundSockets() const {
    return socketsKeptBy({});
}

void AdapterSlots::closeAll() {
    for (AdapterSlot& slot : m_adapterSlots)
        slot = AdapterSlot{};
}

} // namespace velqor::net
