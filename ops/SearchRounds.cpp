#include "SearchRounds.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace velqor::ops {

namespace {

// Quiet rounds a search ends with, whatever the loss: one may be quiet by chance.
constexpr int QUIET_ROUNDS = 2;
// Rounds in a row that new modules answered up to their limit, after which
// more rounds cannot tell more: a storm.
constexpr int STORM_ROUNDS = 2;

} // namespace

// Each module is heard by a round with probability p, independently of the
// others and of the rounds before, so after R rounds a module is still unheard
// with probability (1 - p)^R and the expected number missed is N (1 - p)^R.
// With N known modules (the missed ones are few), R rounds are enough when
// N (1 - p)^R <= missedAtMost, that is R >= ln(missedAtMost / N) / ln(1 - p).
// For 1,000 modules at 30 % loss (p = 0.7) and 0.001: ln(1e-6) / ln(0.3) =
// -13.8 / -1.20 = 11.5, so 12 rounds; without loss p is near 1 and two rounds
// do. The caller measures p pessimistically (see heardAgain in settled()).
int RoundsNeeded(size_t known, double heard, double missedAtMost) {
    if (known == 0 || heard >= 1.0)
        return 1;
    if (heard <= 0.0)
        return std::numeric_limits<int>::max();
    const double rounds =
        std::log(missedAtMost / static_cast<double>(known)) / std::log(1.0 - heard);
    return std::max(1, static_cast<int>(std::ceil(rounds - 1e-9)));
}

SearchRounds::SearchRounds(exchange::ConfigExchange& exchange, SearchOptions options, Heard heard,
                           Done done)
    : m_exchange(exchange), m_options(options), m_heard(std::move(heard)), m_done(std::move(done)) {
}

SearchRounds::~SearchRounds() {
    if (m_search)
        m_exchange.forgetSearch(*m_search);
}

void SearchRounds::start() {
    m_result = SearchResult{};
    m_index.clear();
    m_macs.clear();
    m_addresses.clear();
    m_slowest.reset();
    m_askedAgain = 0;
    m_answeredAgain = 0;
    m_quietRounds = 0;
    m_stormRounds = 0;
    round();
}

std::chrono::milliseconds SearchRounds::quietGap() const {
    // Until a module has answered nothing tells how slow they are: the whole
    // reply time-out. Then twice the longest silence before a reply: a module
    // as slow again still answers inside the gap.
    if (!m_slowest)
        return m_options.replyTimeout;
    const auto twice = std::chrono::ceil<std::chrono::milliseconds>(2 * *m_slowest);
    return std::clamp(twice, std::min(m_options.quietFloor, m_options.replyTimeout),
                      m_options.replyTimeout);
}

exchange::SearchWindow SearchRounds::window() const {
    // A round's limit: a reply time-out for the answer, and one more of quiet.
    return exchange::SearchWindow{quietGap(), 2 * m_options.replyTimeout};
}

void SearchRounds::round() {
    ++m_result.rounds;
    m_newThisRound = 0;
    m_knownBefore = m_result.modules.size();
    m_heardAgain = 0;
    exchange::SearchHandlers handlers;
    handlers.reply = [this](const DeviceEntry& entry, const exchange::Arrival& arrival) {
        reply(entry, arrival);
    };
    handlers.ended = [this](const exchange::SearchSummary& summary) { roundEnded(summary); };
    m_sent = m_exchange.now();
    m_lastHeard = m_sent;
    // Rounds after the first are one search: a late reply between them counts.
    m_search = m_exchange.search(window(), std::move(handlers), m_result.rounds > 1);
}

void SearchRounds::reply(const DeviceEntry& entry, const exchange::Arrival& arrival) {
    // The silence this reply ended: since the request for a round's first
    // reply, since the reply before for the others. A burst of many replies
    // is as quick as its slowest gap, however long it lasts.
    const auto now = m_exchange.now();
    const auto took = now - m_lastHeard;
    m_lastHeard = now;
    if (!m_slowest || took > *m_slowest) {
        m_slowest = took;
        if (m_search)
            m_exchange.resizeSearch(*m_search, window());
    }
    const uint64_t mac = MacNumber(entry.mac);
    const ModuleKey key{mac, entry.address};
    if (const auto known = m_index.find(key); known != m_index.end()) {
        FoundModule& module = m_result.modules[known->second.module];
        module.entry = entry; // the latest reply wins
        if (arrival.interfaceIndex && std::find(module.interfaces.begin(), module.interfaces.end(),
                                                arrival.interfaceIndex) == module.interfaces.end())
            module.interfaces.push_back(arrival.interfaceIndex);
        if (known->second.lastRound != m_result.rounds) {
            // Known before this round (a module is first heard in one round and
            // counted again only from the next), heard once more.
            known->second.lastRound = m_result.rounds;
            ++m_heardAgain;
        }
        return;
    }
    if (m_result.modules.size() >= m_options.cap) {
        m_result.capped = true;
        ++m_newThisRound; // news all the same: the network is not quiet
        return;
    }
    FoundModule module{entry, {}, false, false};
    if (arrival.interfaceIndex)
        module.interfaces.push_back(arrival.interfaceIndex);
    const size_t at = m_result.modules.size();
    const auto [sameMac, firstWithMac] = m_macs.try_emplace(mac, at);
    if (!firstWithMac) {
        module.sharedMac = true;
        m_result.modules[sameMac->second].sharedMac = true;
    }
    // Keys are MAC and address: a second module at an address has another MAC.
    const auto [sameAddress, firstAtAddress] = m_addresses.try_emplace(entry.address, at);
    if (!firstAtAddress) {
        module.sharedIp = true;
        m_result.modules[sameAddress->second].sharedIp = true;
    }
    m_index.emplace(key, Known{at, m_result.rounds});
    m_result.modules.push_back(std::move(module));
    ++m_newThisRound;
    if (m_heard)
        m_heard(m_result.modules.back());
}

bool SearchRounds::settled() const {
    if (m_result.rounds < m_options.minRounds || m_quietRounds < QUIET_ROUNDS)
        return false;
    if (m_result.modules.empty())
        return true; // nobody answered a whole reply time-out, in every round
    // The share heard again, with one hit and one miss added (Laplace's rule):
    // a few rounds of one module that always answered do not yet prove that it
    // always will, and a thousand do.
    const double heardAgain =
        static_cast<double>(m_answeredAgain + 1) / static_cast<double>(m_askedAgain + 2);
    return m_result.rounds >=
           RoundsNeeded(m_result.modules.size(), heardAgain, m_options.missedAtMost);
}

void SearchRounds::roundEnded(const exchange::SearchSummary& summary) {
    m_search.reset();
    m_result.kernelDrops += summary.kernelDrops;
    if (summary.superseded) {
        m_result.outcome = Outcome::Fail(Failure::Superseded, Step::Search);
        return finish();
    }
    if (m_knownBefore > 0) {
        m_askedAgain += m_knownBefore;
        m_answeredAgain += m_heardAgain;
        m_result.heardAgain =
            static_cast<double>(m_answeredAgain) / static_cast<double>(m_askedAgain);
    }
    // A round the kernel dropped replies from may have lost new modules even
    // when all it heard was old news: it is not quiet.
    const bool quiet = m_newThisRound == 0 && summary.kernelDrops == 0;
    m_quietRounds = quiet ? m_quietRounds + 1 : 0;
    // Cut off at its limit while new modules still answered: a storm, which
    // more rounds would only prolong.
    const bool cutOff = m_exchange.now() >= m_sent + 2 * m_options.replyTimeout;
    m_stormRounds = cutOff && m_newThisRound > 0 ? m_stormRounds + 1 : 0;
    if (settled() || m_stormRounds >= STORM_ROUNDS || m_result.rounds >= m_options.maxRounds)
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
