/*
 * Chains searches of the exchange into one: start clears the tallies and opens a round, reply
 * merges what is heard into one list, and roundEnded opens the next round or calls finish. During
 * a search the list grows only at its end, so the positions kept in m_index and m_macs stay good.
 * m_search holds the open round's number and is empty when idle.
 */
#include "SearchRounds.h"

#include <algorithm>
#include <utility>

namespace velqor::ops {

SearchRounds::SearchRounds(exchange::ConfigExchange& exchange, SearchOptions options, Heard heard,
                           Done done)
    : m_exchange(exchange), m_options(options), m_heard(std::move(heard)), m_done(std::move(done)) {
}

SearchRounds::~SearchRounds() {
    if (m_search)
        m_exchange.forgetSearch(*m_search);
}

// finish takes the module list away but leaves both maps filled; cleared here, they cannot point
// into the new, empty list.
void SearchRounds::start() {
    m_result = SearchResult{};
    m_index.clear();
    m_macs.clear();
    m_quietRounds = 0;
    round();
}

void SearchRounds::round() {
    ++m_result.rounds;
    m_newThisRound = 0;
    exchange::SearchHandlers handlers;
    handlers.reply = [this](const DeviceEntry& entry, const exchange::Arrival& arrival) {
        reply(entry, arrival);
    };
    handlers.ended = [this](const exchange::SearchSummary& summary) { roundEnded(summary); };
    m_search =
        m_exchange.search(exchange::SearchWindow{{}, m_options.perRound}, std::move(handlers));
}

void SearchRounds::reply(const DeviceEntry& entry, const exchange::Arrival& arrival) {
    const uint64_t mac = MacNumber(entry.mac);
    const ModuleKey key{mac, entry.address};
    if (const auto known = m_index.find(key); known != m_index.end()) {
        FoundModule& module = m_result.modules[known->second];
        module.entry = entry; // the latest reply wins
        if (arrival.interfaceIndex && std::find(module.interfaces.begin(), module.interfaces.end(),
                                                arrival.interfaceIndex) == module.interfaces.end())
            module.interfaces.push_back(arrival.interfaceIndex);
        return;
    }
    // Tested after the lookup, so a full list still refreshes the modules it knows. One turned
    // away is not counted as new and does not prolong the search.
    if (m_result.modules.size() >= m_options.cap) {
        m_result.capped = true;
        return;
    }
    FoundModule module{entry, {}, false};
    if (arrival.interfaceIndex)
        module.interfaces.push_back(arrival.interfaceIndex);
    const size_t at = m_result.modules.size();
    // When a MAC answers at a second address, try_emplace gives the first module's position and
    // both are flagged; m_heard was told of the first one before its flag was set.
    const auto [sameMac, firstWithMac] = m_macs.try_emplace(mac, at);
    if (!firstWithMac) {
        module.sharedMac = true;
        m_result.modules[sameMac->second].sharedMac = true;
    }
    m_index.emplace(key, at);
    m_result.modules.push_back(std::move(module));
    ++m_newThisRound;
    if (m_heard)
        m_heard(m_result.modules.back());
}

void SearchRounds::roundEnded(const exchange::SearchSummary& summary) {
    m_search.reset();
    m_result.kernelDrops += summary.kernelDrops;
    if (summary.superseded) {
        m_result.outcome = Outcome::Fail(Failure::Superseded, Step::Search);
        return finish();
    }
    // A round the kernel dropped replies from may have lost modules even when
    // all it heard was old news: such a one gets a second chance.
    m_quietRounds = m_newThisRound == 0 ? m_quietRounds + 1 : 0;
    // With the default options, a quiet round 2 ends the search; if round 2 dropped replies, a
    // quiet round 3 is needed too.
    const int quietEnough = summary.kernelDrops == 0 ? 1 : 2;
    const bool settled = m_quietRounds >= quietEnough && m_result.rounds >= m_options.minRounds;
    if (settled || m_result.rounds >= m_options.maxRounds)
        return finish();
    round();
}

void SearchRounds::stop() {
    if (!m_search)
        return;
    m_exchange.forgetSearch(*std::exchange(m_search, std::nullopt));
    m_exchange.endSearch();
    m_result.outcome = Outcome::Fail(Failure::Stopped, Step::Search);
    finish();
}

void SearchRounds::finish() {
    // Nothing of the object is used after the call, so the completion may start the next search.
    // modules() is already empty by then.
    const Done done = m_done;
    const SearchResult result = std::move(m_result);
    m_result = SearchResult{};
    if (done)
        done(result);
}

} // namespace velqor::ops
