/*
 * Orders and filters address lists without any system call, so both platforms' look-ups share the
 * same slot order.
 */
#include "HostAddresses.h"

#include <algorithm>
#include <iterator>

namespace velqor::net {

std::vector<HostAddress> LoopbackLast(std::vector<HostAddress> addresses) {
    // Stable, since slots go by position: lo, eth0, wlan0 becomes eth0, wlan0, lo.
    std::stable_partition(addresses.begin(), addresses.end(),
                          [](const HostAddress& a) { return !a.loopback; });
    return addresses;
}

std::vector<HostAddress> OnInterfaces(const std::vector<HostAddress>& addresses,
                                      const std::vector<std::string>& names) {
    if (names.empty())
        return addresses;
    std::vector<HostAddress> out;
    std::copy_if(addresses.begin(), addresses.end(), std::back_inserter(out),
                 [&](const HostAddress& a) {
                     // Names must match exactly, case included; one that matches nothing is
                     // ignored.
                     return std::find(names.begin(), names.end(), a.interfaceName) != names.end();
                 });
    return out;
}

} // namespace velqor::net
