#pragma once
// Objects meant for one thread check, in debug builds, that they are only used
// from the thread that used them first.

#include <atomic>
#include <cassert>
#include <thread>

namespace velqor::net {

class ThreadOwner {
public:
    void check() const {
#ifndef NDEBUG
        const std::thread::id self = std::this_thread::get_id();
        std::thread::id expected{};
        if (!m_owner.compare_exchange_strong(expected, self))
            assert(expected == self && "used from a thread that does not own it");
#endif
    }

private:
    mutable std::atomic<std::thread::id> m_owner{};
};

} // namespace velqor::net
