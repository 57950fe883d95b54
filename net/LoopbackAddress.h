#pragma once
// Local addresses for simulated modules: inside a network namespace of its own a
// program may give the loopback interface the addresses it needs (it holds
// CAP_NET_ADMIN there), which it must never do to the host's interfaces.

#include <cstdint>

namespace velqor::net {

// True when this process's network namespace is not the one process 1 runs in.
// Also true when process 1's cannot be looked at (a user namespace of our own):
// a process without CAP_NET_ADMIN then only fails to add an address.
[[nodiscard]] bool InOwnNetworkNamespace();

// Adds address/32 to the loopback interface over rtnetlink. 0 when it was added
// or was there already, otherwise the errno.
[[nodiscard]] int AddLoopbackAddress(uint32_t address);

} // namespace velqor::net
