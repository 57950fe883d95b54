#pragma once
// The two operations a module answers with no reply of their own, confirmed
// by searching: a factory reset (the module answers a search again) and a new
// MAC (exactly one module answers with it, and none had it before).

#include "Outcome.h"
#include "SearchRounds.h"

#include "ConfigExchange.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velqor::ops {

// Done: the module answered a search again (heard holds its answer);
// NotConfirmed: it did not within the time.
class FactoryResetOp {
public:
    using Done = std::function<void(const Outcome&, const std::optional<DeviceEntry>& heard)>;
    FactoryResetOp(exchange::ConfigExchange& exchange, const Mac& mac,
                   std::chrono::milliseconds within, Done done);
    ~FactoryResetOp();
    FactoryResetOp(const FactoryResetOp&) = delete;
    FactoryResetOp& operator=(const FactoryResetOp&) = delete;
    void start();

private:
    exchange::ConfigExchange& m_exchange;
    Mac m_mac;
    std::chrono::milliseconds m_within;
    Done m_done;
    std::optional<exchange::RequestId> m_waiting;
};

struct WriteMacOptions {
    SearchOptions rounds;                          // the look before, and each look after
    std::chrono::milliseconds confirmWithin{8000}; // looking after the write, at most
    bool force = false;                            // write although another module has the new MAC
    // Modules the front end lists: none may have the new MAC either.
    std::vector<DeviceEntry> listed;
    // Told just before the write is sent, once no module answers with the new MAC.
    std::function<void()> writing;
};

// Done: exactly one module answers with the new MAC (heard). Failed: another
// module had it before (NewMacTaken, before anything is sent), two answer with
// it after (NewMacTwice), or the module still answers with its old MAC
// (OldMacAnswers). NotConfirmed: neither answered.
class WriteMacOp {
public:
    using Done = std::function<void(const Outcome&, const std::optional<DeviceEntry>& heard)>;
    WriteMacOp(exchange::ConfigExchange& exchange, const Mac& mac, const Mac& newMac,
               WriteMacOptions options, Done done);
    ~WriteMacOp();
    WriteMacOp(const WriteMacOp&) = delete;
    WriteMacOp& operator=(const WriteMacOp&) = delete;
    void start();

private:
    void looked(const SearchResult& result);
    void confirmRound();
    void confirmed(const SearchResult& result);
    void finish(const Outcome& outcome, const std::optional<DeviceEntry>& heard);

    exchange::ConfigExchange& m_exchange;
    Mac m_mac;
    Mac m_newMac;
    WriteMacOptions m_options;
    Done m_done;
    std::unique_ptr<SearchRounds> m_rounds;
    std::optional<uint32_t> m_address; // where the module answered before the write
    exchange::Clock::time_point m_deadline;
    bool m_oldMacHeard = false;
};

} // namespace velqor::ops
