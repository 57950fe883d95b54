/*
 * Lists the adapters through GetAdaptersAddresses and reads both the IPv4 addresses and the
 * interface names from that list. The list is one block of memory whose entries point at each
 * other, so it has to stay alive while it is walked. Each public call fetches it afresh, and a
 * failed fetch looks like a host without adapters.
 */
#include "HostAddresses.h"

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <windows.h>
// clang-format on

#include <vector>

namespace velqor::net {

namespace {

std::string Utf8(const wchar_t* text) {
    if (!text)
        return {};
    // With -1 as length the size includes the terminating zero: "Wi-Fi" gives 6. A failure gives 0
    // and an empty text 1, and both end as an empty string.
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string out(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.pop_back(); // the terminating zero
    return out;
}

// The adapters with their IPv4 addresses; empty when the list cannot be had.
// The buffer size the call asks for can grow between two calls: try again.
std::vector<unsigned char> AdapterList() {
    const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    for (int attempt = 0; attempt < 4; ++attempt) {
        // After an overflow the call has written the size it needs into size, so the next attempt
        // allocates that much. Any other error ends the loop.
        buffer.assign(size, 0);
        const ULONG result = ::GetAdaptersAddresses(
            AF_INET, flags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
        if (result == NO_ERROR)
            return buffer;
        if (result != ERROR_BUFFER_OVERFLOW)
            break;
    }
    return {};
}

// Null for an empty list, so the callers' loops simply do not run. The entries hold addresses
// inside this very buffer: it may be moved, but a copy would still point into the old one.
const IP_ADAPTER_ADDRESSES* First(const std::vector<unsigned char>& list) {
    return list.empty() ? nullptr : reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(list.data());
}

uint32_t PrefixMask(unsigned length) {
    // For 24 this is 1 << 8 = 256, less one 255, inverted 0xFFFFFF00. Length 0 is handled apart
    // because shifting 32 bits by 32 is undefined.
    return length == 0 ? 0 : length >= 32 ? 0xFFFFFFFFu : ~((uint32_t{1} << (32 - length)) - 1);
}

} // namespace

// Adapters are named as Windows shows them to the user ("Ethernet", "Wi-Fi"),
// not by their GUID.
std::vector<HostAddress> ListHostAddresses() {
    const std::vector<unsigned char> list = AdapterList();
    std::vector<HostAddress> out;
    for (const IP_ADAPTER_ADDRESSES* adapter = First(list); adapter; adapter = adapter->Next) {
        if (adapter->OperStatus != IfOperStatusUp)
            continue;
        const std::string name = Utf8(adapter->FriendlyName);
        for (const IP_ADAPTER_UNICAST_ADDRESS* unicast = adapter->FirstUnicastAddress; unicast;
             unicast = unicast->Next) {
            const sockaddr* sa = unicast->Address.lpSockaddr;
            if (!sa || sa->sa_family != AF_INET)
                continue;
            const uint32_t address =
                ntohl(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr);
            const bool loopback =
                adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK || (address >> 24) == 127;
            out.push_back(
                HostAddress{address, name, loopback, PrefixMask(unicast->OnLinkPrefixLength)});
        }
    }
    return LoopbackLast(std::move(out));
}

std::string InterfaceName(int index) {
    if (index <= 0)
        return {};
    const std::vector<unsigned char> list = AdapterList();
    for (const IP_ADAPTER_ADDRESSES* adapter = First(list); adapter; adapter = adapter->Next)
        if (adapter->IfIndex == static_cast<DWORD>(index))
            return Utf8(adapter->FriendlyName);
    return {};
}

} // namespace velqor::net
