#pragma once
// A search in rounds that ends when the network is quiet. A round ends after a
// quiet gap sized to the slowest reply heard so far (the longest silence before
// one; the reply time-out at most, and the whole of it until a first module
// answers); the search ends once
// enough rounds have passed that, at the loss it measures, a module missed by
// every one of them is unlikely, and the last two heard nothing new. A reply
// repeated by the same MAC and address is one module; a MAC heard from two
// addresses, or two MACs from one address, mark the modules involved (sharedMac,
// sharedIp). At most `cap` modules
// are kept, so a storm of new MACs costs no more memory than that.

#include "Outcome.h"

#include "ConfigExchange.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace velqor::ops {

// As many modules as the window lists.
inline constexpr size_t MODULES_KEPT = 100000;

// The other modules a module at a shared address names, at most: a storm of
// MACs from one address would otherwise grow a listing with the square of its
// size.
inline constexpr size_t SHARED_IP_NAMED = 100;

struct SearchOptions {
    // The longest a module may take to answer: a round's quiet gap at most, and
    // the whole wait for the first reply of a search.
    std::chrono::milliseconds replyTimeout{1000};
    // The shortest quiet gap: scheduling on a busy host can hold a reply back
    // this long even when the modules answer at once.
    std::chrono::milliseconds quietFloor{25};
    int minRounds = 2;
    int maxRounds = 30;
    // What the search leaves to chance: the expected number of modules that
    // every round missed.
    double missedAtMost = 0.001;
    size_t cap = MODULES_KEPT;
};

struct FoundModule {
    DeviceEntry entry;           // the latest reply
    std::vector<int> interfaces; // the interfaces it answered through (indices)
    bool sharedMac = false;      // another address answered with the same MAC
    bool sharedIp = false;       // another MAC answered from the same address
};

struct SearchResult {
    Outcome outcome; // Done, or Failed as Superseded or Stopped
    // One per MAC and address, in the order first heard.
    std::vector<FoundModule> modules;
    int rounds = 0;
    uint64_t kernelDrops = 0; // replies the kernel dropped, over every round
    bool capped = false;      // more modules answered than are kept
    // Of the modules known before a round, the share that round heard again,
    // over every round after the first (1 without loss); none before a second
    // round heard any.
    std::optional<double> heardAgain;
};

// Rounds needed so that known modules, each heard by a round with probability
// heard, leave fewer than missedAtMost of them unheard by every round.
int RoundsNeeded(size_t known, double heard, double missedAtMost);

class SearchRounds {
public:
    // A module heard for the first time in this search; replies that repeat one
    // are not told again.
    using Heard = std::function<void(const FoundModule&)>;
    using Done = std::function<void(const SearchResult&)>;

    SearchRounds(exchange::ConfigExchange& exchange, SearchOptions options, Heard heard, Done done);
    ~SearchRounds();
    SearchRounds(const SearchRounds&) = delete;
    SearchRounds& operator=(const SearchRounds&) = delete;

    void start();
    // Ends it now, with what was heard (Stopped); nothing more is sent.
    void stop();
    [[nodiscard]] bool running() const { return m_search.has_value(); }
    [[nodiscard]] const std::vector<FoundModule>& modules() const { return m_result.modules; }

private:
    void round();
    void reply(const DeviceEntry& entry, const exchange::Arrival& arrival);
    void roundEnded(const exchange::SearchSummary& summary);
    [[nodiscard]] std::chrono::milliseconds quietGap() const;
    [[nodiscard]] exchange::SearchWindow window() const;
    [[nodiscard]] bool settled() const;
    void finish();

    exchange::ConfigExchange& m_exchange;
    SearchOptions m_options;
    Heard m_heard;
    Done m_done;
    SearchResult m_result;
    struct ModuleKey {
        uint64_t mac = 0;
        uint32_t address = 0;
        bool operator==(const ModuleKey&) const = default;
    };
    struct ModuleKeyHash {
        size_t operator()(const ModuleKey& key) const {
            return std::hash<uint64_t>()(key.mac ^ (uint64_t{key.address} * 0x9E3779B97F4A7C15ULL));
        }
    };
    struct Known {
        size_t module = 0; // index in the result
        int lastRound = 0; // the last round that heard it
    };
    std::unordered_map<ModuleKey, Known, ModuleKeyHash> m_index;
    std::unordered_map<uint64_t, size_t> m_macs;      // MAC -> first module with it
    std::unordered_map<uint32_t, size_t> m_addresses; // address -> first module there
    exchange::Clock::time_point m_sent;               // this round's request
    exchange::Clock::time_point m_lastHeard;          // its last reply, or the request
    // The longest silence before a reply so far (see reply()).
    std::optional<exchange::Clock::duration> m_slowest;
    size_t m_knownBefore = 0; // modules known when this round was sent
    size_t m_heardAgain = 0;  // ...and heard again by it
    size_t m_newThisRound = 0;
    size_t m_askedAgain = 0;    // over every round after the first: modules known before it
    size_t m_answeredAgain = 0; // ...and heard again by it
    int m_quietRounds = 0;
    int m_stormRounds = 0; // rounds in a row cut off while new modules answered
    std::optional<uint64_t> m_search;
};

} // namespace velqor::ops
