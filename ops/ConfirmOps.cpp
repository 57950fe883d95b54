#include "ConfirmOps.h"

#include <utility>

namespace velqor::ops {

FactoryResetOp::FactoryResetOp(exchange::ConfigExchange& exchange, const Mac& mac,
                               std::chrono::milliseconds within, Done done)
    : m_exchange(exchange), m_mac(mac), m_within(within), m_done(std::move(done)) {}

FactoryResetOp::~FactoryResetOp() {
    // The wait's callback holds this, so it must not outlive the operation.
    if (m_waiting)
        m_exchange.cancel(*m_waiting);
}

void FactoryResetOp::start() {
    m_exchange.factoryReset(m_mac);
    m_waiting =
        m_exchange.awaitModule(m_mac, m_within, [this](const exchange::RequestOutcome& outcome) {
            // Cleared first, so that the destructor does not cancel a wait that is already over.
            m_waiting.reset();
            // Moved to a local because the handler may destroy this operation, and its members
            // with it, while it is still running.
            const Done done = std::move(m_done);
            if (!outcome.reply)
                return done(Outcome::Unconfirmed(Step::Confirm), std::nullopt);
            done(Outcome{Ending::Done, Failure::None, Step::Confirm, 0, {}, std::nullopt},
                 std::get<DeviceEntry>(*outcome.reply));
        });
}

WriteMacOp::WriteMacOp(exchange::ConfigExchange& exchange, const Mac& mac, const Mac& newMac,
                       WriteMacOptions options, Done done)
    : m_exchange(exchange), m_mac(mac), m_newMac(newMac), m_options(std::move(options)),
      m_done(std::move(done)) {}

WriteMacOp::~WriteMacOp() = default;

void WriteMacOp::start() {
    // Ends within start() itself, before any search is sent. The handler can therefore run before
    // start() returns.
    if (!m_options.force)
        for (const DeviceEntry& listed : m_options.listed)
            if (listed.mac == m_newMac) {
                Outcome taken = Outcome::Fail(Failure::NewMacTaken, Step::Search);
                taken.other = listed;
                return finish(taken, std::nullopt);
            }
    // Two modules with one MAC cannot be told apart by anything that follows,
    // so look before writing, in rounds: one search may miss a module.
    m_rounds = std::make_unique<SearchRounds>(m_exchange, m_options.rounds, nullptr,
                                              [this](const SearchResult& r) { looked(r); });
    m_rounds->start();
}

void WriteMacOp::looked(const SearchResult& result) {
    if (!result.outcome.done())
        return finish(result.outcome, std::nullopt);
    for (const FoundModule& module : result.modules) {
        if (module.entry.mac == m_mac)
            m_address = module.entry.address;
        if (module.entry.mac == m_newMac && !m_options.force) {
            Outcome taken = Outcome::Fail(Failure::NewMacTaken, Step::Search);
            taken.other = module.entry;
            return finish(taken, std::nullopt);
        }
    }
    if (m_options.writing)
        m_options.writing();
    m_exchange.writeMac(m_mac, m_newMac);
    m_deadline = m_exchange.now() + m_options.confirmWithin;
    confirmRound();
}

void WriteMacOp::confirmRound() {
    // Replaces the search whose completion led here, and the result it passed may go with it, so
    // nothing may read that result after this call.
    m_rounds = std::make_unique<SearchRounds>(m_exchange, m_options.rounds, nullptr,
                                              [this](const SearchResult& r) { confirmed(r); });
    m_rounds->start();
}

void WriteMacOp::confirmed(const SearchResult& result) {
    if (!result.outcome.done())
        return finish(result.outcome, std::nullopt);
    std::vector<DeviceEntry> withNewMac;
    for (const FoundModule& module : result.modules) {
        if (module.entry.mac == m_newMac)
            withNewMac.push_back(module.entry);
        else if (module.entry.mac == m_mac)
            m_oldMacHeard = true;
    }
    if (withNewMac.size() == 1)
        return finish(Outcome{Ending::Done, Failure::None, Step::Confirm, 0, {}, std::nullopt},
                      withNewMac.front());
    if (withNewMac.size() > 1) {
        // Ours is the one at its old address, where that tells.
        auto ours = withNewMac.begin();
        for (auto it = withNewMac.begin(); it != withNewMac.end(); ++it)
            if (m_address && it->address == *m_address)
                ours = it;
        Outcome twice = Outcome::Fail(Failure::NewMacTwice, Step::Confirm);
        twice.other = ours == withNewMac.begin() ? withNewMac[1] : withNewMac.front();
        return finish(twice, *ours);
    }
    if (m_exchange.now() < m_deadline)
        return confirmRound();
    if (m_oldMacHeard)
        return finish(Outcome::Fail(Failure::OldMacAnswers, Step::Confirm), std::nullopt);
    finish(Outcome::Unconfirmed(Step::Confirm), std::nullopt);
}

void WriteMacOp::finish(const Outcome& outcome, const std::optional<DeviceEntry>& heard) {
    const Done done = std::move(m_done);
    done(outcome, heard);
}

} // namespace velqor::ops
