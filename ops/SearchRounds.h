#pragma once
// A search in rounds: again while a round hears new modules, one more after a
// round in which the kernel dropped replies, and at least two. A reply
// repeated by the same MAC and address is one module. At most `cap` modules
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

struct SearchOptions {
    std::chrono::milliseconds perRound{1000}; // each round lists replies this long
    int minRounds = 2;
    int maxRounds = 8;
    size_t cap = MODULES_KEPT;
};

struct FoundModule {
    DeviceEntry entry;           // the latest reply
    std::vector<int> interfaces; // the interfaces it answered through (indices)
    bool sharedMac = false;      // another address answered with the same MAC
};

struct SearchResult {
    Outcome outcome; // Done, or Failed as Superseded or Stopped
    // One per MAC and address, in the order first heard.
    std::vector<FoundModule> modules;
    int rounds = 0;
    uint64_t kernelDrops = 0; // replies the kernel dropped, over every round
    bool capped = false;      // more modules answered than are kept
};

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
    std::unordered_map<ModuleKey, size_t, ModuleKeyHash> m_index; // -> module
    std::unordered_map<uint64_t, size_t> m_macs;                  // MAC -> first module with it
    size_t m_newThisRound = 0;
    int m_quietRounds = 0;
    std::optional<uint64_t> m_search;
};

} // namespace velqor::ops
