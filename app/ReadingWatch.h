#pragma once
// The window's readings: every module whose Modbus-TCP check found where it
// listens is read from then on by one modbus::ReadingPoller, on the poller's
// own thread, with the window's register profile and period. The UI thread
// only takes what ended, when the poller wakes it, and never waits on a socket.
// A poller runs over fixed targets, so a new module, a new profile or a new
// period makes a new one at the next turn of the event loop.

#include "DeviceListModel.h"
#include "ReadingCells.h"
#include "ThreadWake.h"

#include "ModbusCheck.h"
#include "ReadingPoller.h"
#include "ReadingProfile.h"

#include "Mac.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class ReadingWatch : public QObject {
    Q_OBJECT
public:
    using Show = std::function<void(const velqor::Mac& mac, const ReadingCell& temperature,
                                    const ReadingCell& humidity)>;
    // Every sample as it ended, with where it was read.
    using Listener = std::function<void(
        const velqor::Mac& mac, const velqor::modbus::CheckRequest& request,
        const velqor::modbus::Sample& sample, const velqor::modbus::Reading& reading)>;
    explicit ReadingWatch(Show show, QObject* parent = nullptr);
    void setListener(Listener listener) { m_listener = std::move(listener); }
    ~ReadingWatch() override;

    void setProfile(const velqor::formats::ReadingProfile& profile);
    [[nodiscard]] const velqor::formats::ReadingProfile& profile() const { return m_profile; }
    // Clamped as the poller clamps it.
    void setPeriod(std::chrono::milliseconds period);
    [[nodiscard]] std::chrono::milliseconds period() const { return m_period; }

    // mac is read where request says from now on (a module read before is read
    // at its new place). False when MAX_WATCHED_MODULES are read already.
    bool watch(const velqor::Mac& mac, const velqor::modbus::CheckRequest& request);
    // mac is not read any more (it moved, or answers as another module).
    void forget(const velqor::Mac& mac);
    // Nothing is read any more; the poller is stopped at once.
    void forgetAll();
    [[nodiscard]] size_t watched() const { return m_watched.size(); }
    // The poller runs (tests).
    [[nodiscard]] bool polling() const { return m_poller != nullptr; }

private:
    struct Watched {
        velqor::Mac mac;
        velqor::modbus::CheckRequest request;
        ReadingMemory memory;
    };
    void restartSoon();
    void restart();
    void takeSamples();

    Show m_show;
    Listener m_listener;
    velqor::formats::ReadingProfile m_profile = velqor::formats::DefaultReadingProfile();
    std::chrono::milliseconds m_period = velqor::modbus::DEFAULT_POLL_PERIOD;
    std::vector<Watched> m_watched; // in the poller's module order
    bool m_restartPosted = false;
    // Outlives the poller, whose thread calls it until the poller is gone.
    ThreadWake m_wake;
    std::unique_ptr<velqor::modbus::ReadingPoller> m_poller;
};
