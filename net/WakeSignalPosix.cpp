#include "WakeSignal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace velqor::net {

WakeSignal::WakeSignal() : m_handle(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeSignal::~WakeSignal() {
    if (m_handle >= 0)
        ::close(m_handle);
}

void WakeSignal::signal() {
    const uint64_t one = 1;
    // A full counter already means "signalled"; nothing else can go wrong here.
    [[maybe_unused]] const ssize_t n = ::write(m_handle, &one, sizeof one);
}

void WakeSignal::clear() {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(m_handle, &count, sizeof count);
}

} // namespace velqor::net
