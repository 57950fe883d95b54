/*
 * Reads the IPv4 addresses from getifaddrs, one entry per address rather than per interface, and
 * turns them into host byte order before LoopbackLast sorts them. An interface with two addresses
 * therefore appears twice under one name.
 */
#include "HostAddresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace velqor::net {

std::vector<HostAddress> ListHostAddresses() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return {};
    std::vector<HostAddress> out;
    for (const ifaddrs* ifa = list; ifa; ifa = ifa->ifa_next) {
        // An interface without an address has a null ifa_addr, so that test must come before the
        // family is read.
        if (!ifa->ifa_addr || ifa->ifa_addr->sa_family != AF_INET || !(ifa->ifa_flags & IFF_UP))
            continue;
        const auto* sin = reinterpret_cast<const sockaddr_in*>(ifa->ifa_addr);
        const uint32_t address = ntohl(sin->sin_addr.s_addr);
        // 127/8 counts as loopback wherever it is configured.
        const bool loopback = (ifa->ifa_flags & IFF_LOOPBACK) || (address >> 24) == 127;
        uint32_t netmask = 0;
        if (ifa->ifa_netmask && ifa->ifa_netmask->sa_family == AF_INET)
            netmask =
                ntohl(reinterpret_cast<const sockaddr_in*>(ifa->ifa_netmask)->sin_addr.s_addr);
        // The name is copied into a string here, because freeifaddrs releases the original.
        out.push_back(HostAddress{address, ifa->ifa_name ? ifa->ifa_name : "", loopback, netmask});
    }
    ::freeifaddrs(list);
    return LoopbackLast(std::move(out));
}

std::string InterfaceName(int index) {
    char name[IF_NAMESIZE] = {};
    if (index <= 0 || ::if_indextoname(static_cast<unsigned>(index), name) == nullptr)
        return {};
    return name;
}

} // namespace velqor::net
