#include "LoopbackAddress.h"

#include <cerrno>

namespace velqor::net {

// Windows has no network namespaces: a program there always shares the host's
// adapters, so it never gives loopback addresses of its own.
bool InOwnNetworkNamespace() {
    return false;
}

int AddLoopbackAddress(uint32_t) {
    return ENOTSUP;
}

} // namespace velqor::net
