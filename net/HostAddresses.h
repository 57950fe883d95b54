#pragma once
// The host's IPv4 addresses, one per adapter address, in the order that adapter
// slots are given them.

#include <cstdint>
#include <string>
#include <vector>

namespace velqor::net {

struct HostAddress {
    uint32_t address = 0; // host byte order
    std::string interfaceName;
    bool loopback = false;
    uint32_t netmask = 0; // host byte order; 0 when unknown

    bool operator==(const HostAddress&) const = default;
};

// Addresses of the interfaces that are up: non-loopback ones first in the kernel's
// order, loopback ones last. The whole list is returned (callers may still
// restrict it to named interfaces); adapter slots use its first ten entries.
// A failed look-up gives an empty list.
std::vector<HostAddress> ListHostAddresses();

// Stable reorder used by ListHostAddresses: non-loopback first, loopback last.
std::vector<HostAddress> LoopbackLast(std::vector<HostAddress> addresses);

// The entries whose interface is one of names, order kept. An empty names list
// keeps everything.
std::vector<HostAddress> OnInterfaces(const std::vector<HostAddress>& addresses,
                                      const std::vector<std::string>& names);

// The name of the interface with this index ("eth0"); empty when there is none.
std::string InterfaceName(int index);

} // namespace velqor::net
