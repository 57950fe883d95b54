#pragma once
// The operations on an exchange whose transport has no sockets: a test hands
// the modules' replies in and moves time on to end what waits.

#include "FakeClock.h"
#include "FakeTransport.h"

#include "ConfigExchange.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace velqor::ops {

inline const Mac kA{0x02, 0, 0, 0, 0, 0x0A};
inline const Mac kB{0x02, 0, 0, 0, 0, 0x0B};
inline const Mac kC{0x02, 0, 0, 0, 0, 0x0C};

class OpsTest : public ::testing::Test {
protected:
    OpsTest();

    // The replies arrive, then the settle time passes: what they answer ends.
    void answer(const std::vector<std::vector<uint8_t>>& replies);
    // Time runs out for everything that waits (no resends).
    void silence();
    // The replies arrive during the listing search, which then ends.
    void round(const std::vector<std::vector<uint8_t>>& replies);

    // Time moves on, and what is due ends.
    void later(exchange::Clock::duration by);

    // Frames sent since the last call.
    std::vector<std::vector<uint8_t>> sentSince();

    exchange::ExchangeListener listener;
    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    test::FakeTransport* wire = nullptr;
    std::unique_ptr<exchange::ConfigExchange> exchange;
};

// A search reply of a module.
std::vector<uint8_t> SearchReply(const Mac& mac, uint32_t address);

} // namespace velqor::ops
