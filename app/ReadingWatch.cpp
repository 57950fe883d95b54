/*
 * Keeps the list of watched modules and polls it on another thread, handing finished samples to
 * the Show and Listener callbacks. Changes to the list, profile or period post one queued restart,
 * which drains the old poller, ends it and builds a new one over the current list. The poller
 * knows modules only by number, so m_watched must keep its order for as long as a poller built
 * from it lives.
 */
#include "ReadingWatch.h"

#include "Readings.h"

#include <QMetaObject>

#include <algorithm>
#include <cstdio>
#include <utility>

ReadingWatch::ReadingWatch(Show show, QObject* parent)
    : QObject(parent), m_show(std::move(show)), m_wake([this] { takeSamples(); }) {}

ReadingWatch::~ReadingWatch() {
    m_poller.reset();
}

void ReadingWatch::setProfile(const velqor::formats::ReadingProfile& profile) {
    if (profile == m_profile)
        return;
    m_profile = profile;
    // Values decoded by the old profile say nothing under the new one.
    for (Watched& w : m_watched)
        w.memory = {};
    restartSoon();
}

void ReadingWatch::setPeriod(std::chrono::milliseconds period) {
    // Clamped before the comparison, so an out-of-range period that lands on the current one
    // restarts nothing.
    period = std::clamp(period, velqor::modbus::MIN_POLL_PERIOD, velqor::modbus::MAX_POLL_PERIOD);
    if (period == m_period)
        return;
    m_period = period;
    restartSoon();
}

bool ReadingWatch::watch(const velqor::Mac& mac, const velqor::modbus::CheckRequest& request) {
    const auto known = std::find_if(m_watched.begin(), m_watched.end(),
                                    [&](const Watched& w) { return w.mac == mac; });
    if (known != m_watched.end()) {
        if (known->request == request)
            return true;
        known->request = request;
        known->memory = {};
    } else {
        // The cap holds for new modules only: a known one can still change its request when the
        // list is full.
        if (m_watched.size() >= velqor::ops::MAX_WATCHED_MODULES)
            return false;
        // Added at the end, so the numbers of a poller still running stay right until the restart.
        m_watched.push_back({mac, request, {}});
    }
    restartSoon();
    return true;
}

void ReadingWatch::forget(const velqor::Mac& mac) {
    const auto known = std::find_if(m_watched.begin(), m_watched.end(),
                                    [&](const Watched& w) { return w.mac == mac; });
    if (known == m_watched.end())
        return;
    // The poller's module numbers change: it goes now, and a new one comes.
    takeSamples();
    // Must come before the erase: with A, B, C watched and A erased, the old poller's module 1 (B)
    // would be taken for C.
    m_poller.reset();
    m_watched.erase(known);
    restartSoon();
}

void ReadingWatch::forgetAll() {
    // Samples not yet taken are dropped here, unlike in forget(). A restart already posted finds
    // the list empty and makes no poller.
    m_poller.reset();
    m_watched.clear();
}

void ReadingWatch::restartSoon() {
    // Only the first change in a turn posts a restart, so adding ten modules in a row makes one
    // poller.
    if (std::exchange(m_restartPosted, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared first, so a change made by a callback during restart() posts another
            // restart.
            m_restartPosted = false;
            restart();
        },
        Qt::QueuedConnection);
}

void ReadingWatch::restart() {
    // What ended under the old targets is still shown first.
    takeSamples();
    m_poller.reset();
    if (m_watched.empty())
        return;
    std::vector<velqor::modbus::PollTarget> targets;
    targets.reserve(m_watched.size());
    for (const Watched& w : m_watched)
        targets.push_back(velqor::ops::PollTargetOf(w.request, m_profile));
    velqor::modbus::PollerOptions options;
    options.poll.period = m_period;
    options.poll.timeout = std::min(options.poll.timeout, m_period);
    // The list shows the last sample only.
    options.ringSamples = 1;
    m_poller = std::make_unique<velqor::modbus::ReadingPoller>(std::move(targets), options,
                                                               m_wake.callback());
    std::string error;
    // After a failed start there is no poller, and nothing tries again until the next change calls
    // restartSoon().
    if (!m_poller->start(&error)) {
        std::fprintf(stderr, "velqor: readings not polled: %s\n", error.c_str());
        m_poller.reset();
    }
}

void ReadingWatch::takeSamples() {
    if (!m_poller)
        return;
    for (const auto& fresh : m_poller->takeNew()) {
        if (fresh.module >= m_watched.size())
            continue;
        Watched& w = m_watched[fresh.module];
        const auto cells = ReadingCells::Of(fresh.sample, m_profile, w.request, m_period, w.memory);
        m_show(w.mac, cells[0], cells[1]);
        if (m_listener)
            m_listener(w.mac, w.request, fresh.sample,
                       velqor::modbus::DecodeReading(m_profile, fresh.sample));
    }
}
