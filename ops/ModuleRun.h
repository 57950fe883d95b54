#pragma once
// The one engine for work on many modules: one operation per module, at most
// `parallel` of them at once, each module's end told once, one end of the run,
// progress counts after every start and end, stop, and a run of the failed
// ones again. It pairs nothing and reads no clock: each module's operation
// talks to the exchange itself, and the engine only counts and bounds them.
//
//     ModuleRun run(count, launch, handlers);   // launch starts module i's operation
//     run.start();                              // and returns what owns it; the
//     ...                                       // operation's completion calls ended(failed)
//
// Stop lets the modules in flight end (a write cut off midway would leave an
// outcome nobody can state) and starts no other: those never started stay
// NotRun.

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace velqor::ops {

// Modules in flight at once, for every front end. Each holds a request or two
// waiting: enough that a settle time is waited once per wave, not per module,
// and few enough that the replies of a wave fit a desktop's receive queue.
inline constexpr size_t DEFAULT_PARALLEL = 128;

struct RunOptions {
    size_t parallel = DEFAULT_PARALLEL; // at least 1
};

// How far a run is: the counts every front end shows.
struct RunProgress {
    size_t total = 0;   // modules in this run
    size_t started = 0; // so far
    size_t ended = 0;   // done or failed
    size_t failed = 0;
    bool stopped = false; // stop() came: no more start

    [[nodiscard]] size_t done() const { return ended - failed; }
    [[nodiscard]] size_t inFlight() const { return started - ended; }
    [[nodiscard]] bool finished() const {
        return ended == started && (stopped || started == total);
    }
    bool operator==(const RunProgress&) const = default;
};

class ModuleRun {
public:
    enum class State { NotRun, Running, Done, Failed };

    // Called once by a module's operation when it has ended.
    using Ended = std::function<void(bool failed)>;
    // Makes and starts module index's operation, and returns what owns it: it
    // is destroyed once the module has ended (after ended returned), or with
    // the run, which cancels what it waits for. ended may run before launch
    // returns.
    using Launch = std::function<std::shared_ptr<void>(size_t index, Ended ended)>;

    struct Handlers {
        std::function<void(size_t index, const RunProgress&)> started;
        std::function<void(size_t index, const RunProgress&)> ended;
        // No module runs any more. May destroy the run.
        std::function<void(const RunProgress&)> finished;
    };

    ModuleRun(size_t modules, Launch launch, Handlers handlers, RunOptions options = {});
    ~ModuleRun();
    ModuleRun(const ModuleRun&) = delete;
    ModuleRun& operator=(const ModuleRun&) = delete;

    // Runs every module. False while a run goes on. With no module, finished
    // comes at once.
    bool start();
    // Runs again the modules whose last run failed; false when none did or a
    // run goes on.
    bool retryFailed();
    // No further module starts; those in flight end as they will.
    void stop();

    [[nodiscard]] bool running() const { return m_running; }
    [[nodiscard]] const RunProgress& progress() const { return m_progress; }
    [[nodiscard]] State state(size_t index) const { return m_states[index]; }
    [[nodiscard]] size_t size() const { return m_states.size(); }

private:
    bool run(std::vector<size_t> queue);
    void launch();
    void ended(size_t index, bool failed);

    Launch m_launch;
    Handlers m_handlers;
    RunOptions m_options;
    std::vector<State> m_states;
    std::vector<std::shared_ptr<void>> m_flights; // by module, while it runs
    std::vector<size_t> m_queue;                  // this run's modules, in order
    size_t m_next = 0;
    RunProgress m_progress;
    bool m_running = false;
    bool m_launching = false;
    // Cleared by the destructor: a handler that destroys the run ends the loop.
    std::shared_ptr<bool> m_alive;
};

} // namespace velqor::ops
