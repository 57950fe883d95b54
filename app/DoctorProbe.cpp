/*
 * Checks this machine, then runs one live search on an exchange of its own, handing each finding
 * to the caller from the worker thread. stop() comes from another thread: it sets m_stop, which
 * the checks and the search loop watch, and wakes the exchange in case the loop is waiting.
 * m_mutex guards m_exchange, which is set only while the exchange on liveSearch()'s stack may be
 * woken.
 */
#include "DoctorProbe.h"

#include "NetFailureText.h"

#include "ConfigExchange.h"
#include "HostAddresses.h"
#include "SearchRounds.h"
#include "SystemChecks.h"

#include <algorithm>
#include <cstring>
#include <mutex>

using namespace velqor;

namespace {

// How long the live search listens, as velqorctl doctor's by default.
constexpr std::chrono::milliseconds kSearchFor{1000};

// The window's words for a socket failure; the system's reason where it has none.
std::string FailureWords(const net::NetFailure& failure) {
    const QString text = NetFailureText(failure);
    if (!text.isEmpty())
        return text.toStdString();
    // Without an error code there is no reason to give; strerror(0) would describe a success.
    return failure.error ? std::strerror(failure.error) : std::string();
}

// Serves the exchange as both listener and error sink, keeping the failures for CheckSearch() to
// explain.
class Failures : public exchange::ExchangeListener, public net::NetErrorSink {
public:
    void report(const net::NetFailure& failure) override { failures.push_back(failure); }
    std::vector<net::NetFailure> failures;
};

class SystemDoctorProbe : public DoctorProbe {
public:
    void run(const Found& found) override {
        diagnose::CheckSystem({{}, {}, FailureWords}, found, &m_stop);
        if (m_stop.stopped())
            return;
        // A search cut short would say nothing answered.
        diagnose::Check search = liveSearch();
        if (!m_stop.stopped())
            found(std::move(search));
    }

    void stop() override {
        // The flag goes first, so that a loop woken by the call below finds it set instead of
        // waiting again.
        m_stop.stop();
        std::lock_guard lock(m_mutex);
        if (m_exchange)
            m_exchange->wake();
    }

private:
    diagnose::Check liveSearch() {
        Failures listener;
        exchange::ConfigExchange exchange(listener, listener);
        (void)exchange.start();
        const auto adapters = diagnose::SearchAdapters(net::ListHostAddresses(), {});
        exchange.refreshAdapterSlots(adapters);
        {
            // A stop() before this point found no exchange to wake, but the loop below tests the
            // flag before its first wait.
            std::lock_guard lock(m_mutex);
            m_exchange = &exchange;
        }
        ops::SearchOptions options;
        options.replyTimeout = kSearchFor;
        options.maxRounds = 1;
        options.minRounds = 1;
        size_t modules = 0;
        bool done = false;
        ops::SearchRounds search(exchange, options, nullptr, [&](const ops::SearchResult& r) {
            modules = r.modules.size();
            done = true;
        });
        search.start();
        while (!done && !m_stop.stopped()) {
            exchange.deliver();
            // The search can finish during deliver(); leaving here avoids one more wait for
            // replies nobody needs.
            if (done)
                break;
            const auto next = exchange.nextDeadline();
            // Without a deadline the wait still ends after 1000 ms, and the loop tests its
            // conditions again.
            exchange.waitForDatagrams(next ? *next : exchange.now() + kSearchFor);
        }
        if (!done)
            search.stop();
        std::vector<std::string> names;
        // An interface bound more than once is named once, in first-seen order: eth0, eth0, eth1
        // gives eth0, eth1.
        for (std::string& name : exchange.transport().boundInterfaceNames())
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(std::move(name));
        // With nothing bound, the finding names the adapters the search was meant to use.
        if (names.empty())
            for (const auto& a : adapters)
                names.push_back(a.interfaceName);
        {
            // Must come before the shutdown and the end of this scope. stop() wakes the exchange
            // under the same mutex, so after this block it can no longer reach one that is going
            // away.
            std::lock_guard lock(m_mutex);
            m_exchange = nullptr;
        }
        exchange.shutdown();
        return diagnose::CheckSearch(modules, names, listener.failures, {}, FailureWords);
    }

    diagnose::ProbeStop m_stop;
    std::mutex m_mutex;
    exchange::ConfigExchange* m_exchange = nullptr; // while the live search runs
};

} // namespace

std::unique_ptr<DoctorProbe> MakeSystemDoctorProbe() {
    return std::make_unique<SystemDoctorProbe>();
}
