/*
 * Sets up an exchange over a fake transport, with one loopback adapter and no resends, and drives
 * it by a fake clock. Replies go in through wire and are delivered before later() moves the clock,
 * which then ends what is due.
 */
#include "OpsFixture.h"

#include "ModuleSide.h"

namespace velqor::ops {

using namespace std::chrono_literals;

namespace {
constexpr auto kReplyTimeout = 100ms;
constexpr auto kSettle = 20ms;
} // namespace

OpsTest::OpsTest() {
    auto fake = std::make_unique<test::FakeTransport>();
    // Taken before the transport moves into the exchange, which owns it from then on, so wire is
    // valid only as long as exchange.
    wire = fake.get();
    exchange = std::make_unique<exchange::ConfigExchange>(
        listener, std::move(fake), exchange::RequestTiming{kReplyTimeout, 0, kSettle}, clock);
    EXPECT_TRUE(exchange->start());
    const net::HostAddress lo{0x7F000001, "lo", true};
    exchange->refreshAdapterSlots(std::span(&lo, 1));
}

void OpsTest::answer(const std::vector<std::vector<uint8_t>>& replies) {
    for (const auto& reply : replies)
        wire->receive(reply);
    exchange->deliver();
    // Past the settle time, well before the reply time-out.
    later(kSettle + 30ms);
}

void OpsTest::silence() {
    // Ten time-outs in one step, one second in all.
    later(10 * kReplyTimeout);
}

void OpsTest::round(const std::vector<std::vector<uint8_t>>& replies) {
    for (const auto& reply : replies)
        wire->receive(reply);
    exchange->deliver();
    // Past the round's limit (the tests give rounds 50 ms).
    later(60ms);
}

void OpsTest::later(exchange::Clock::duration by) {
    clock->advance(by);
    exchange->deliver();
}

std::vector<std::vector<uint8_t>> OpsTest::sentSince() {
    auto sent = wire->sent();
    wire->clearSent();
    return sent;
}

std::vector<uint8_t> SearchReply(const Mac& mac, uint32_t address) {
    const uint8_t name[] = {'m'};
    return EncodeSearchReply(address, mac, 1, name);
}

} // namespace velqor::ops
